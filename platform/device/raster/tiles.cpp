// Tiled frames: the surface is cut into tiles of kTileWidth x kTileHeight pixels. A clear of
// the whole surface is only noted on every tile; a draw is set up at once and each set-up
// triangle is listed, in draw order, in every tile its bounding box touches. Resolving takes
// the tiles one at a time, each claimed by whichever thread is free: the tile's noted
// clears are written, its triangles scanned with the scan cut to the tile, and its pixels
// read out, all while the tile is in the cache. A tile nothing is drawn into keeps its clear
// noted and costs only the writing out of its clear value.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "pipeline.h"
#include "pixel.h"

namespace raster {

namespace {

constexpr int kTileWidth = 128, kTileHeight = 16;
// Triangles held before a resolve makes room; each tile lists at most as many.
constexpr int kMaxTriangles = 2048;

enum : uint8_t { kColourNoted = 1, kDepthNoted = 2 };

struct Binned {
    Triangle triangle;
    ScanFunction scan;
};

// count words of value at out, past the cache when out is aligned: the picture read out is
// not looked at again while the frame is drawn.
void FillWords(uint32_t* out, int count, uint32_t value) {
    int i = 0;
    while (i < count && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0) out[i++] = value;
    const __m128i v = _mm_set1_epi32(int(value));
    for (; i + 16 <= count; i += 16) {
        __m128i* p = reinterpret_cast<__m128i*>(out + i);
        _mm_stream_si128(p, v), _mm_stream_si128(p + 1, v);
        _mm_stream_si128(p + 2, v), _mm_stream_si128(p + 3, v);
    }
    for (; i + 4 <= count; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), v);
    for (; i < count; ++i) out[i] = value;
}

}  // namespace

struct TiledTarget::State {
    Target target;
    int columns = 0, rows = 0;  // of tiles
    std::unique_ptr<Binned[]> triangles;
    int count = 0;
    ScanFunction scan = nullptr;         // of the draw being recorded
    std::unique_ptr<uint16_t[]> bins;    // tile i lists its triangles from bins[i * kMaxTriangles]
    std::unique_ptr<uint16_t[]> binned;  // triangles listed per tile
    std::unique_ptr<uint8_t[]> noted;    // clears noted per tile
    uint32_t colourValue = 0, depthValue = 0;  // the noted clears, as stored
    uint32_t colourArgb = 0;                   // the noted colour clear, read back
    // While resolving:
    uint32_t* out = nullptr;
    bool writeNoted = false;  // write every noted clear, drawn into or not

    int Tiles() const { return columns * rows; }
    void ResolveTile(int tile);
    void Run(uint32_t* picture, bool writeAll);
};

namespace {

void ResolveTileJob(void* context, int tile) {
    static_cast<TiledTarget::State*>(context)->ResolveTile(tile);
}

Triangle* NextTriangle(void* context) {
    auto& s = *static_cast<TiledTarget::State*>(context);
    if (s.count == kMaxTriangles) s.Run(nullptr, false);
    return &s.triangles[size_t(s.count)].triangle;
}

void AddTriangle(void* context, Triangle* t) {
    auto& s = *static_cast<TiledTarget::State*>(context);
    if (t->xMin > t->xMax) return;  // no pixel centre inside
    s.triangles[size_t(s.count)].scan = s.scan;
    const int c0 = t->xMin / kTileWidth, c1 = t->xMax / kTileWidth;
    const int r0 = t->yMin / kTileHeight, r1 = t->yMax / kTileHeight;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const int tile = r * s.columns + c;
            s.bins[size_t(tile) * kMaxTriangles + s.binned[size_t(tile)]++] = uint16_t(s.count);
        }
    ++s.count;
}

}  // namespace

void TiledTarget::State::ResolveTile(int tile) {
    const Surface& colour = target.colour;
    const Surface& depth = target.depth;
    const int x0 = (tile % columns) * kTileWidth, y0 = (tile / columns) * kTileHeight;
    const int x1 = std::min(x0 + kTileWidth, colour.width);
    const int y1 = std::min(y0 + kTileHeight, colour.height);
    const int n = binned[size_t(tile)];
    if (n > 0 || writeNoted) {
        if (noted[size_t(tile)] & kColourNoted) FillRect(colour, colourValue, x0, y0, x1, y1);
        if ((noted[size_t(tile)] & kDepthNoted) && x0 < depth.width && y0 < depth.height)
            FillRect(depth, depthValue, x0, y0, std::min(x1, depth.width),
                     std::min(y1, depth.height));
        noted[size_t(tile)] = 0;
        const ScanRect rect = {x0, y0, x1, y1, true};
        const uint16_t* list = &bins[size_t(tile) * kMaxTriangles];
        for (int i = 0; i < n; ++i) {
            const Binned& b = triangles[list[i]];
            b.scan(b.triangle, target, rect);
        }
        binned[size_t(tile)] = 0;
    }
    if (!out) return;
    const size_t pitch = size_t(colour.width);
    if (noted[size_t(tile)] & kColourNoted) {
        for (int y = y0; y < y1; ++y) FillWords(out + size_t(y) * pitch + x0, x1 - x0, colourArgb);
        _mm_sfence();  // as ReadRect does
    } else {
        ReadRect(colour, out, pitch, x0, y0, x1, y1);
    }
}

void TiledTarget::State::Run(uint32_t* picture, bool writeAll) {
    if (count == 0 && !picture && !writeAll) return;
    out = picture;
    writeNoted = writeAll;
    RunParallel(ResolveTileJob, this, Tiles());
    count = 0;
    out = nullptr;
    writeNoted = false;
}

TiledTarget::TiledTarget() : state_(new State) {}
TiledTarget::~TiledTarget() = default;

void TiledTarget::Bind(const Target& target) {
    State& s = *state_;
    s.target = target;
    s.count = 0;
    const Surface& colour = target.colour;
    const bool drawable = colour.pixels && colour.width > 0 && colour.height > 0 &&
                          colour.width <= kMaxSurfaceSide && colour.height <= kMaxSurfaceSide;
    s.columns = drawable ? (colour.width + kTileWidth - 1) / kTileWidth : 0;
    s.rows = drawable ? (colour.height + kTileHeight - 1) / kTileHeight : 0;
    // Uninitialised: only the parts a frame uses are ever touched.
    s.triangles.reset(drawable ? new Binned[kMaxTriangles] : nullptr);
    s.bins.reset(new uint16_t[size_t(s.Tiles()) * kMaxTriangles]);
    s.binned.reset(new uint16_t[size_t(s.Tiles())]());
    s.noted.reset(new uint8_t[size_t(s.Tiles())]());
}

void TiledTarget::ClearColour(uint32_t argb) {
    State& s = *state_;
    const uint32_t format = s.target.colour.format;
    if (s.Tiles() == 0 || BytesPerPixel(format) == 0 || DepthMax(format) != 0) return;
    s.Run(nullptr, false);  // draws recorded before the clear come first
    s.colourValue = PackColour(format, argb);
    s.colourArgb = UnpackColour(format, s.colourValue);
    for (int i = 0; i < s.Tiles(); ++i) s.noted[size_t(i)] |= kColourNoted;
}

void TiledTarget::ClearDepth(float z) {
    State& s = *state_;
    const Surface& depth = s.target.depth;
    if (s.Tiles() == 0 || !depth.pixels || DepthMax(depth.format) == 0) return;
    s.Run(nullptr, false);
    s.depthValue = QuantiseDepth(depth.format, z);
    for (int i = 0; i < s.Tiles(); ++i) s.noted[size_t(i)] |= kDepthNoted;
}

void TiledTarget::Draw(const DrawState& state, const Vertex* vertices, uint32_t first,
                       uint32_t triangleCount) {
    State& s = *state_;
    if (!vertices || triangleCount == 0 || s.Tiles() == 0) return;
    const DrawSetup setup = PrepareDraw(s.target, state);
    if (!setup.scan) return;
    s.scan = setup.scan;
    WalkStrip(state, setup.viewport, vertices, first, triangleCount,
              TriangleSink{NextTriangle, AddTriangle, &s});
}

void TiledTarget::Resolve(uint32_t* out) {
    State& s = *state_;
    if (!out || s.Tiles() == 0) return s.Run(nullptr, false);
    const uint32_t format = s.target.colour.format;
    if (BytesPerPixel(format) == 0 || DepthMax(format) != 0) return s.Run(nullptr, false);
    s.Run(out, false);
}

void TiledTarget::Finish() { state_->Run(nullptr, true); }

}  // namespace raster
