// The software rasteriser behind the device: surfaces in the back buffer's and the depth
// buffer's own formats, clearing, and drawing triangle strips of position + colour
// vertices through world x view x projection. No knowledge of the device objects.
#pragma once

#include <cstdint>
#include <memory>

#include "math/vantor_math.h"

namespace raster {

// Pixel formats, by their device format numbers.
enum : uint32_t {
    kR8G8B8 = 20,
    kX8R8G8B8 = 22,
    kA8R8G8B8 = 21,
    kR5G6B5 = 23,
    kX1R5G5B5 = 24,
    kX4R4G4B4 = 30,
    kD32 = 71,
    kD24X8 = 77,
    kD16 = 80,
};

// Bytes per pixel of a colour or depth format; 0 for a format the rasteriser cannot store.
uint32_t BytesPerPixel(uint32_t format);

// A block of pixels in one format. pixels is null for an absent surface.
struct Surface {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes per row
    uint32_t format = 0;
};

// What a draw writes to: the colour surface and, when present, the depth surface.
struct Target {
    Surface colour;
    Surface depth;
};

// The record of the fixed-function format position + diffuse colour (16 bytes).
struct Vertex {
    float x, y, z;
    uint32_t diffuse;  // ARGB
};

// Everything a draw reads besides the vertices.
struct DrawState {
    Mat4 world;
    Mat4 view;
    Mat4 projection;
    uint32_t cullMode = 3;  // 1 none, 2 clockwise, 3 counter-clockwise
    bool zEnable = true;
};

// Fills the colour surface with argb (converted to its format) and/or the depth surface
// with z in [0, 1] (converted to its format).
void ClearColour(const Surface& colour, uint32_t argb);
void ClearDepth(const Surface& depth, float z);

// The pixel at (x, y) as opaque ARGB, whatever the surface's format.
uint32_t ReadPixel(const Surface& colour, int x, int y);

// The whole colour surface as opaque ARGB, width words a row with no gaps, into out (which
// must hold width x height words): what presenting a frame needs, on the helper threads too.
void ReadPixels(const Surface& colour, uint32_t* out);

// Draws triangleCount triangles of the strip that starts at vertices[first].
// Colour surfaces of more than 16384 pixels on a side are not drawn to.
void DrawTriangleStrip(const Target& target, const DrawState& state, const Vertex* vertices,
                       uint32_t first, uint32_t triangleCount);

// A target drawn in tiles. Clears of the whole target are recorded per tile, and draws are
// set up at once and sorted into the tiles they touch; Resolve then finishes the tiles on
// the calling thread and on whichever helper threads are free, each tile claimed by the
// first thread to ask, and reads the picture out in the same pass while the tile is still
// in the cache. A tile that nothing was drawn into keeps its clear recorded: its pixels are
// not written, and read out as the clear value. Pictures are those of the immediate calls
// above, for every number of threads.
class TiledTarget {
  public:
    TiledTarget();
    ~TiledTarget();
    TiledTarget(const TiledTarget&) = delete;
    TiledTarget& operator=(const TiledTarget&) = delete;

    // Bands of whole rows by default: at the demo's size, cutting spans at tile edges cost
    // more in branches and per-span set-up than it saved in memory traffic where measured.
    static constexpr int kTileWidth = 1024, kTileHeight = 16;

    // Draws into target from now on, with nothing recorded, in tiles of tileWidth (rounded up
    // to a multiple of 8) x tileHeight pixels. Allocates what the other calls use, which
    // allocate nothing.
    void Bind(const Target& target, int tileWidth = kTileWidth, int tileHeight = kTileHeight);

    // Clear every pixel of the colour surface to argb, or of the depth surface to z in
    // [0, 1], as ClearColour and ClearDepth do; recorded, written when a tile is first drawn.
    void ClearColour(uint32_t argb);
    void ClearDepth(float z);

    // Records a draw, as DrawTriangleStrip draws it: the vertices are read before it returns.
    void Draw(const DrawState& state, const Vertex* vertices, uint32_t first,
              uint32_t triangleCount);

    // Finishes every recorded draw; with out (width x height words), also writes the whole
    // colour surface into it as ReadPixels does. Clears stay recorded on tiles not drawn into.
    // With outHoldsLast, out still holds what the last Resolve of this target wrote into it
    // (the same buffer, untouched since): a tile that shows the same clear as it did then is
    // not written again.
    void Resolve(uint32_t* out, bool outHoldsLast = false);

    // Finishes every recorded draw and writes the recorded colour clears: the colour surface
    // holds the whole picture (depth clears may stay recorded). A tile that holds the clear
    // colour already, cleared and not drawn into since, is not written again.
    void Present();

    // Resolve, then every recorded clear written: the surfaces hold the whole picture, and
    // the caller may write into them (what the tiles knew of their pixels is forgotten).
    void Finish();

    // call(context) runs before any pixel of the surfaces is written by the calls above
    // (each time they are about to write); null for none.
    void BeforeWrite(void (*call)(void*), void* context);

    struct State;  // tiles.cpp's own

  private:
    std::unique_ptr<State> state_;
};

// Threads the rasteriser may use beside the calling one to clear and draw large areas. The
// calling thread always takes part and every call has finished all its pixels when it
// returns, so callers see one thread; pictures are the same for every count. Each kind of
// work goes to the helpers only while that is measured to be faster than the calling thread
// alone (a busy machine can make it slower), and a tile a helper is late with is drawn again
// by the calling thread rather than waited for. The default is one per further processor,
// at most 3, and a negative count restores it; 0 keeps all work on the calling thread. Change
// it only while no thread is drawing. Draws from several threads at once are safe; one at a
// time has the helpers.
void SetHelperThreads(int count);

// For tests: while on, work is always shared out with the helpers, measured faster or not,
// and the calling thread leaves the tasks to them (it only takes back what they are late
// with, and publishes); a helper sleeps lateMicroseconds (0: not at all) whenever it has begun a
// tile in its own memory, as if it had lost its processor, so that the calling thread takes the
// tile back; with callerPublishes the calling thread always publishes what helpers drew.
void SetHelperTrials(bool on, int lateMicroseconds = 0, bool callerPublishes = false);

}  // namespace raster
