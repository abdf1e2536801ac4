// The strip walk: transforms each vertex of a triangle strip once, forms the triangles with
// every second one reversed, rejects or clips them against the view volume, sets up what
// remains and scans it. Set-up triangles are gathered in batches; a batch that covers enough
// rows is scanned in bands of rows on several threads, each band taking the triangles in
// draw order, so that the picture is the same as when one thread draws it all.
#include <algorithm>

#include "pipeline.h"
#include "pixel.h"

namespace raster {

namespace {

// Triangles set up before they are scanned; lives on the stack of the draw.
constexpr int kBatchSize = 32;
// Rows a batch must cover (summed over its triangles) before it is shared out in bands.
constexpr int kRowsForThreads = 96;
// Bands per thread taking part: more bands than threads even out the work.
constexpr int kBandsPerThread = 4;
constexpr int kMinBandRows = 8;
// Strip vertices transformed by one call of the vertex stage.
constexpr uint32_t kChunk = 64;

struct Batch {
    Triangle triangles[kBatchSize];
    int count = 0;
    int rows = 0;  // summed over the triangles
    int yMin = 0, yMax = -1;
    const Target* target = nullptr;
    ScanFunction scan = nullptr;
    int bandRows = 0;  // rows per band while the batch is being scanned in bands
};

void ScanBand(void* context, int band, TaskClaim*) {
    const Batch& b = *static_cast<const Batch*>(context);
    const int begin = b.yMin + band * b.bandRows, end = std::min(begin + b.bandRows, b.yMax + 1);
    const ScanRect rect = {0, begin, kMaxSurfaceSide, end, false};
    for (int i = 0; i < b.count; ++i) b.scan(b.triangles[i], *b.target, rect);
}

void Flush(Batch& b) {
    if (b.count == 0) return;
    const int threads = HelperThreads() + 1;
    const int span = b.yMax - b.yMin + 1;
    int bands = 1;
    if (threads > 1 && b.rows >= kRowsForThreads)
        bands = std::clamp(span / kMinBandRows, 1, threads * kBandsPerThread);
    if (bands == 1) {
        const ScanRect rect = {0, b.yMin, kMaxSurfaceSide, b.yMax + 1, false};
        for (int i = 0; i < b.count; ++i) b.scan(b.triangles[i], *b.target, rect);
    } else {
        b.bandRows = (span + bands - 1) / bands;
        RunParallel(ScanBand, &b, (span + b.bandRows - 1) / b.bandRows);
    }
    b.count = 0;
    b.rows = 0;
    b.yMin = 0;
    b.yMax = -1;
}

Triangle* BatchNext(void* context) {
    Batch& b = *static_cast<Batch*>(context);
    return &b.triangles[b.count];
}

void BatchAdd(void* context, Triangle* t) {
    Batch& b = *static_cast<Batch*>(context);
    b.yMin = b.count == 0 ? t->yMin : std::min(b.yMin, t->yMin);
    b.yMax = b.count == 0 ? t->yMax : std::max(b.yMax, t->yMax);
    b.rows += t->yMax - t->yMin + 1;
    if (++b.count == kBatchSize) Flush(b);
}

void Add(const TriangleSink& sink, const ClipVertex& p, const ClipVertex& q, const ClipVertex& r,
         const Viewport& vp) {
    Triangle* t = sink.next(sink.context);
    if (SetupTriangle(p, q, r, vp, t)) sink.add(sink.context, t);
}

void DrawTriangle(const TriangleSink& sink, const ClipVertex& a, uint32_t ca, const ClipVertex& b,
                  uint32_t cb, const ClipVertex& c, uint32_t cc, const Viewport& vp) {
    const uint32_t any = ca | cb | cc;
    if ((ca & cb & cc) != 0 || (any & kClipBad)) return;
    if (any == 0) return Add(sink, a, b, c, vp);
    ClipVertex poly[kMaxClipVertices];
    const int n = ClipTriangle(a, b, c, any, poly);
    for (int i = 1; i + 1 < n; ++i) Add(sink, poly[0], poly[i], poly[i + 1], vp);
}

}  // namespace

DrawSetup PrepareDraw(const Target& target, const DrawState& state) {
    const Surface& colour = target.colour;
    const Surface& depth = target.depth;
    DrawSetup setup;
    if (!colour.pixels || colour.width <= 0 || colour.height <= 0 ||
        colour.width > kMaxSurfaceSide || colour.height > kMaxSurfaceSide)
        return setup;
    // Depth is tested and written only when enabled and a depth surface exists; a depth
    // surface smaller than the colour surface limits drawing to the area both cover.
    const bool useDepth = state.zEnable && depth.pixels && DepthMax(depth.format) != 0 &&
                          depth.width > 0 && depth.height > 0;
    setup.scan = SelectScan(colour.format, useDepth ? depth.format : 0);
    Viewport& vp = setup.viewport;
    vp.width = colour.width;
    vp.height = colour.height;
    vp.clipWidth = useDepth ? std::min(colour.width, depth.width) : colour.width;
    vp.clipHeight = useDepth ? std::min(colour.height, depth.height) : colour.height;
    vp.cullMode = state.cullMode;
    return setup;
}

void WalkStrip(const DrawState& state, const Viewport& vp, const Vertex* vertices, uint32_t first,
               uint32_t triangleCount, const TriangleSink& sink) {
    const Mat4 m = CombineTransforms(state.world, state.view, state.projection);
    const Vertex* v = vertices + first;
    const uint32_t total = triangleCount + 2;
    // The strip's vertices are transformed kChunk at a time into chunk[]; the last two of a
    // chunk move to its front, since the next chunk's first triangles still use them.
    ClipVertex chunk[kChunk];
    uint32_t codes[kChunk];
    uint32_t base = 0;  // strip index of chunk[0]
    uint32_t held = 0;  // vertices in chunk[]
    // Triangle i of the strip is (i, i + 1, i + 2) for even i and (i + 1, i, i + 2) for odd
    // i, so that every triangle keeps the winding of the first.
    for (uint32_t i = 0; i < triangleCount; ++i) {
        if (i + 2 >= base + held) {
            if (held >= 2) {
                chunk[0] = chunk[held - 2], chunk[1] = chunk[held - 1];
                codes[0] = codes[held - 2], codes[1] = codes[held - 1];
                base += held - 2;
                held = 2;
            }
            const uint32_t n = std::min(kChunk - held, total - (base + held));
            TransformVertices(m, v + base + held, n, chunk + held);
            for (uint32_t k = held; k < held + n; ++k) codes[k] = ClipCodes(chunk[k]);
            held += n;
        }
        const uint32_t a = i - base, b = a + 1, c = a + 2;
        if (i & 1)
            DrawTriangle(sink, chunk[b], codes[b], chunk[a], codes[a], chunk[c], codes[c], vp);
        else
            DrawTriangle(sink, chunk[a], codes[a], chunk[b], codes[b], chunk[c], codes[c], vp);
    }
}

void DrawTriangleStrip(const Target& target, const DrawState& state, const Vertex* vertices,
                       uint32_t first, uint32_t triangleCount) {
    if (!vertices || triangleCount == 0) return;
    const DrawSetup setup = PrepareDraw(target, state);
    if (!setup.scan) return;
    Batch batch;
    batch.target = &target;
    batch.scan = setup.scan;
    WalkStrip(state, setup.viewport, vertices, first, triangleCount,
              TriangleSink{BatchNext, BatchAdd, &batch});
    Flush(batch);
}

}  // namespace raster
