// The stages of a draw and what passes between them:
//   vertex.cpp  object space -> clip space (one combined matrix per draw)
//   clip.cpp    clip-space triangles -> convex polygons inside the view volume
//   setup.cpp   three clip-space vertices -> a screen-space triangle ready to scan, or culled
//   raster.cpp  scan conversion: coverage, depth test and write, Gouraud colour
//   draw.cpp    the strip walk that feeds the stages, and the split of the scan across threads
//   tiles.cpp   frames recorded per tile and resolved on whichever thread is free
//   workers.cpp the helper threads
// and, beside them, formats.cpp and pixel.h: the pixel formats, clearing and reading back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster.h"

namespace raster {

// A vertex after the transform. Colour channels are floats in [0, 255] in the byte order
// of an ARGB word in memory: blue, green, red, alpha.
struct ClipVertex {
    float x, y, z, w;
    float c[4];
};

// ---- vertex.cpp

// world x view x projection, multiplied once per draw.
Mat4 CombineTransforms(const Mat4& world, const Mat4& view, const Mat4& projection);

// (x, y, z, 1) x m of count vertices with their colours unpacked, through the math library's
// selected Vec3TransformArray: each position is that selection's Vec3Transform of it.
void TransformVertices(const Mat4& m, const Vertex* v, uint32_t count, ClipVertex* out);

// ---- clip.cpp

// Outcode bits: one per clip plane the vertex lies outside, and kClipBad for a vertex with a
// coordinate that is not finite (its triangles are dropped whole).
enum : uint32_t {
    kClipNear = 1,     // z >= 0
    kClipFar = 2,      // z <= w
    kClipLeft = 4,     // x >= -G w
    kClipRight = 8,    // x <= G w
    kClipBottom = 16,  // y >= -G w
    kClipTop = 32,     // y <= G w
    kClipBad = 64,
};

// Guard band G: x and y are clipped at G w rather than at w, so that triangles reaching a
// little past the screen edge are not cut up; the scan converter's clamp to the surface does
// the rest. 64 keeps snapped screen coordinates far inside the range of the 64-bit edge
// functions for any surface of up to kMaxSurfaceSide pixels.
constexpr float kGuardBand = 64.0f;
constexpr int kMaxSurfaceSide = 16384;

// A triangle cut against six planes has at most 3 + 6 vertices.
constexpr int kMaxClipVertices = 9;

uint32_t ClipCodes(const ClipVertex& v);

// Clips triangle (a, b, c) against the planes named in planes (the union of the three
// outcodes) and writes the resulting convex polygon, in the same winding, to out. Returns
// its vertex count: 0 when nothing remains, else 3 to kMaxClipVertices.
int ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, uint32_t planes,
                 ClipVertex* out);

// ---- setup.cpp

// Sub-pixel precision of snapped screen coordinates.
constexpr int kSubBits = 8;
constexpr int64_t kSubOne = int64_t(1) << kSubBits;

// The region of the surface a draw may touch (the colour surface, cut to the depth surface's
// size when depth is used) and the viewport that maps clip space onto the colour surface.
struct Viewport {
    double width, height;  // viewport size: the whole colour surface
    int clipWidth, clipHeight;
    uint32_t cullMode;
};

// One edge's coverage bound walked row by row. For a sloped edge the bound is
// floor(K / D) for the edge value K at pixel 0 of the row, kept exactly as quotient q and
// remainder r while K grows by a fixed step each row; a left edge bounds the span from
// below at -q, a right edge from above at q. A horizontal edge keeps K itself and admits
// whole rows where K >= 0.
struct EdgeWalk {
    int64_t q, r, d, stepQ, stepR;  // sloped edges
    int64_t k, stepK;               // horizontal edges
    int kind;                       // 0 left, 1 right, 2 horizontal
};

// A triangle ready to scan: rows yMin..yMax (already clamped to the surface), its edges
// positioned at row yMin, and the planes of the interpolated values, each given by its value
// at (x0, y0) in pixels and its screen gradients: z / w, 1 / w and colour / w.
struct Triangle {
    int yMin, yMax;
    int xMin, xMax;  // columns of its bounding box, clamped to the surface
    int xLimit;      // last column of the surface
    EdgeWalk edge[3];
    double x0, y0;
    double z, dzdx, dzdy;
    double q, dqdx, dqdy;
    double c[4], dcdx[4], dcdy[4];
};

// Projects, snaps, culls and sets up (a, b, c), all with w > 0 and inside the guard band.
// False when the triangle is culled, has no area or lies off the surface.
bool SetupTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                   const Viewport& viewport, Triangle* out);

// ---- raster.cpp

// The rectangle of the surface one scan may write: rows [rowBegin, rowEnd), columns
// [columnBegin, columnEnd).
struct ScanRect {
    int columnBegin, rowBegin, columnEnd, rowEnd;
    bool cached;  // the rect is small and in the cache already: no rows fetched ahead
};

// Scans what lies inside rect of one set-up triangle into the target: colour and depth in
// their own formats. Every pixel's values come from the triangle and the pixel alone, so
// splitting a draw into bands or tiles changes nothing in the picture.
using ScanFunction = void (*)(const Triangle& t, const Target& target, const ScanRect& rect);

// The scan routine for a colour format and a depth format (0 for no depth test), or null
// when the colour format cannot be drawn to. It works eight pixels at a time where the
// processor has AVX2 (as the math library reads it, VANTOR_CPU included) and the formats have
// that form, else four; decided once. Both draw the same bits.
ScanFunction SelectScan(uint32_t colourFormat, uint32_t depthFormat);

// For tests: the routine that works lanes (4 or 8) pixels at a time, or null where there is
// none: 8 only for the 32-bit colour formats, in an x86 build on a host that runs AVX2 and FMA
// code (whatever VANTOR_CPU says).
ScanFunction SelectScanOfWidth(uint32_t colourFormat, uint32_t depthFormat, int lanes);

// ---- formats.cpp

// Fills columns [x0, x1) of rows [y0, y1) of s with value, in s's pixel size.
void FillRect(const Surface& s, uint32_t value, int x0, int y0, int x1, int y1);

// Columns [x0, x1) of rows [y0, y1) as opaque ARGB into out, outPitch words a row, with
// pixel (x0, y0) at out[y0 * outPitch + x0].
void ReadRect(const Surface& s, uint32_t* out, size_t outPitch, int x0, int y0, int x1, int y1);

// ---- draw.cpp

// What a draw needs besides its vertices, worked out once: the scan routine (null when the
// target cannot be drawn to) and the viewport.
struct DrawSetup {
    ScanFunction scan = nullptr;
    Viewport viewport;
};
DrawSetup PrepareDraw(const Target& target, const DrawState& state);

// Walks a strip: transforms, culls trivially, clips and sets up its triangles, and hands each
// set-up triangle to sink(context, triangle) in draw order. sink owns *triangle's storage:
// next(context) gives the place for the next one.
struct TriangleSink {
    Triangle* (*next)(void* context);
    void (*add)(void* context, Triangle* triangle);
    void* context;
};
void WalkStrip(const DrawState& state, const Viewport& viewport, const Vertex* vertices,
               uint32_t first, uint32_t triangleCount, const TriangleSink& sink);

// ---- workers.cpp

// A helper's hold on a task of a job that the caller may take back. A caller left waiting
// for a task whose helper has lost its processor (to a busy neighbour, say) does the task
// itself rather than wait out the helper's time away; the helper's work is then dropped.
// So a task run under a claim reads what it needs of the shared state, calls Aside(), from
// there on works only in memory of its own (Scratch(), ScratchBytes() long), and changes the
// shared state only after Commit() returned true. Commit() returns false when the caller took
// the task back, and also when the caller is to publish the result itself (while helpers
// keep losing their processor, so that none is lost while writing shared state): the job is
// then called again, on the calling thread, with a claim that is Publishing() and whose
// Scratch() holds what the helper left there. A task that calls Commit() without Aside() is
// never taken back.
class TaskClaim {
  public:
    struct Fields {
        void* state;  // the task's state word in the pool
        uint32_t generation;
        uint8_t* scratch;
        size_t scratchBytes;
        bool callerPublishes;
        bool publishing;
    };
    explicit TaskClaim(const Fields& f) : f_(f) {}
    void Aside();
    bool Commit();
    bool Publishing() const { return f_.publishing; }
    uint8_t* Scratch() const { return f_.scratch; }
    size_t ScratchBytes() const { return f_.scratchBytes; }

  private:
    Fields f_;
};

// Runs job(context, i, claim) for every i in [0, count) on the calling thread and the helper
// threads, and returns when all have finished. Tasks must not depend on each other's order.
// claim is null on the calling thread, and everywhere unless takeBack: only a job whose tasks
// follow TaskClaim's rules may be taken back.
using JobFunction = void (*)(void* context, int index, TaskClaim* claim);
void RunParallel(JobFunction job, void* context, int count, bool takeBack = false);

// Helper threads running beside the caller (0: everything on the calling thread).
int HelperThreads();

}  // namespace raster
