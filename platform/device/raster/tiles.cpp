// Tiled frames: the surface is cut into tiles of tileWidth x tileHeight pixels. A clear of
// the whole surface is only noted on every tile; a draw is set up at once and each set-up
// triangle is listed, in draw order, in every tile its bounding box touches. Resolving takes
// the tiles one at a time, each claimed by whichever thread is free: the tile's noted
// clears are written, its triangles scanned with the scan cut to the tile, and its pixels
// read out, all while the tile is in the cache. A tile nothing is drawn into keeps its clear
// noted and costs only the writing out of its clear value, and nothing at all when the
// picture it is read out into still shows that clear there from the last frame. A clear
// written into a tile is remembered, with the columns drawn into since: the next clear to the
// same value writes only those.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pipeline.h"
#include "pixel.h"

namespace raster {

namespace {

// Triangles held before a resolve makes room.
constexpr int kMaxTriangles = 2048;
// (tile, triangle) pairs held before a resolve makes room, at least.
constexpr int kMinPairs = 16384;

enum : uint8_t { kColourNoted = 1, kDepthNoted = 2 };

struct Binned {
    Triangle triangle;
    ScanFunction scan;
};

// Columns [begin, end) of a tile; empty when begin >= end.
struct Columns {
    int begin = 0, end = 0;
    bool Empty() const { return begin >= end; }
    Columns Hull(Columns o) const {
        if (Empty()) return o;
        if (o.Empty()) return *this;
        return {std::min(begin, o.begin), std::max(end, o.end)};
    }
};

// What a tile's pixels of one surface (or of the picture it is read out into) are known to
// hold: value, in every column outside dirty, while valid.
struct Known {
    bool valid = false;
    uint32_t value = 0;
    Columns dirty;
    bool Holds(uint32_t v) const { return valid && value == v && dirty.Empty(); }
};

}  // namespace

struct TiledTarget::State {
    Target target;
    int tileWidth = 0, tileHeight = 0;
    int columns = 0, rows = 0;  // of tiles
    std::unique_ptr<Binned[]> triangles;
    int count = 0;
    ScanFunction scan = nullptr;  // of the draw being recorded
    // (tile, triangle) for every tile a triangle's bounding box touches, in draw order; sorted
    // by tile when the frame is resolved: tile i's triangles are order[first[i]] up to
    // order[first[i + 1]], still in draw order.
    std::unique_ptr<uint32_t[]> pairTile;
    std::unique_ptr<uint16_t[]> pairTriangle;
    int pairs = 0, maxPairs = 0;
    std::unique_ptr<uint16_t[]> order;
    std::unique_ptr<uint32_t[]> first;
    std::unique_ptr<uint32_t[]> cursor;
    // The tiles a resolve has work for, those with the most triangles first, so that the
    // longest tiles start early and no thread is left with one at the end.
    std::unique_ptr<uint32_t[]> work;
    std::unique_ptr<uint8_t[]> noted;          // clears noted per tile
    uint32_t colourValue = 0, depthValue = 0;  // the noted clears, as stored
    uint32_t colourArgb = 0;                   // the noted colour clear, read back
    // What each tile of each surface holds since a clear was written there: a clear to the
    // same value again writes only the columns drawn into since, and nothing where none were.
    std::unique_ptr<Known[]> colourKnown, depthKnown;
    // Called before the first pixel of a resolve is written.
    void (*beforeWrite)(void*) = nullptr;
    void* beforeWriteContext = nullptr;
    // What the picture last resolved into holds, per tile: a clear value read back, or
    // (invalid) pixels read from the surface.
    std::unique_ptr<Known[]> outKnown;
    // While resolving:
    uint32_t* out = nullptr;
    bool outKept = false;    // out still holds what the last resolve wrote into it
    uint8_t writeNoted = 0;  // the noted clears written on every tile, drawn into or not

    int Tiles() const { return columns * rows; }
    void SortPairs();
    // What resolving a tile involves: its rectangle, its triangles, the columns they may
    // write and the noted clears to write.
    struct Plan {
        int x0, y0, x1, y1, n;
        const uint16_t* list;
        Columns drawn;
        uint8_t write;
    };
    struct Aside {
        Columns columns;  // empty: nothing drawn aside
        Target target;
    };
    Plan PlanTile(int tile) const;
    // Room for an Aside at the start of a helper's scratch memory.
    static constexpr size_t kAsideHeader = 64;
    static_assert(sizeof(Aside) <= kAsideHeader);
    Aside DrawAside(const Plan& p, TaskClaim& claim) const;
    // Resolves a tile in place, or on a helper (claim) aside first.
    void ResolveTile(int tile, TaskClaim* claim);
    void Run(uint32_t* picture, bool pictureKept, uint8_t writeAll);
    // Notes a clear to value (kColourNoted or kDepthNoted) on every tile that does not show
    // it already.
    void NoteClear(uint8_t which, const Known* known, uint32_t value) {
        for (size_t i = 0; i < size_t(Tiles()); ++i) {
            if (known[i].Holds(value))
                noted[i] &= uint8_t(~which);
            else
                noted[i] |= which;
        }
    }
};

namespace {

void ResolveTileJob(void* context, int i, TaskClaim* claim) {
    auto& s = *static_cast<TiledTarget::State*>(context);
    s.ResolveTile(int(s.work[size_t(i)]), claim);
}

Triangle* NextTriangle(void* context) {
    auto& s = *static_cast<TiledTarget::State*>(context);
    if (s.count == kMaxTriangles) s.Run(nullptr, false, 0);
    return &s.triangles[size_t(s.count)].triangle;
}

void AddTriangle(void* context, Triangle* t) {
    auto& s = *static_cast<TiledTarget::State*>(context);
    if (t->xMin > t->xMax) return;  // no pixel centre inside
    const int c0 = t->xMin / s.tileWidth, c1 = t->xMax / s.tileWidth;
    const int r0 = t->yMin / s.tileHeight, r1 = t->yMax / s.tileHeight;
    if (s.pairs + (c1 - c0 + 1) * (r1 - r0 + 1) > s.maxPairs) {
        // No room to list it: draw what is recorded and start again with this triangle.
        const Triangle kept = *t;
        s.Run(nullptr, false, 0);
        s.triangles[0].triangle = kept;
    }
    s.triangles[size_t(s.count)].scan = s.scan;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            s.pairTile[size_t(s.pairs)] = uint32_t(r * s.columns + c);
            s.pairTriangle[size_t(s.pairs)] = uint16_t(s.count);
            ++s.pairs;
        }
    ++s.count;
}

// Columns [x0, x1) of rows [y0, y1) of s are about to be drawn into in drawn (or, with drawn
// empty, only made to show the clear): a pending clear to value is written where the tile
// may not hold it yet, except in columns skip (which are about to be written whole), and the
// tile is known to hold value outside drawn afterwards. Without a pending clear, drawn only
// widens what is dirty.
void PrepareTile(const Surface& s, Known* k, bool clear, uint32_t value, int x0, int y0, int x1,
                 int y1, Columns drawn, Columns skip) {
    x1 = std::min(x1, s.width), y1 = std::min(y1, s.height);
    if (x0 >= x1 || y0 >= y1) return;
    drawn = {std::max(drawn.begin, x0), std::min(drawn.end, x1)};
    if (!clear) {
        k->dirty = k->dirty.Hull(drawn);
        return;
    }
    const Columns fill = k->valid && k->value == value ? k->dirty : Columns{x0, x1};
    if (skip.Empty()) skip = {fill.end, fill.end};
    if (fill.begin < skip.begin)
        FillRect(s, value, fill.begin, y0, std::min(fill.end, skip.begin), y1);
    if (skip.end < fill.end) FillRect(s, value, std::max(fill.begin, skip.end), y0, fill.end, y1);
    *k = Known{true, value, drawn};
}

// s as seen through memory holding only columns [x0, x0 + width) of rows [y0, ...): pixel
// (x, y) of the result lies at memory + (y - y0) x pitch + (x - x0) x its size.
Surface Window(const Surface& s, uint8_t* memory, int x0, int y0, int width) {
    Surface w = s;
    const uint32_t bpp = BytesPerPixel(s.format);
    w.pitch = int(uint32_t(width) * bpp);
    w.pixels = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(memory) -
                                          uintptr_t(y0) * uintptr_t(w.pitch) - uintptr_t(x0) * bpp);
    return w;
}

// Copies columns [x0, x1) of rows [y0, y1) from one view of a surface to another.
void CopyRect(const Surface& from, const Surface& to, int x0, int y0, int x1, int y1) {
    const uint32_t bpp = BytesPerPixel(from.format);
    for (int y = y0; y < y1; ++y)
        std::memcpy(to.pixels + size_t(y) * size_t(to.pitch) + size_t(x0) * bpp,
                    from.pixels + size_t(y) * size_t(from.pitch) + size_t(x0) * bpp,
                    size_t(x1 - x0) * bpp);
}

}  // namespace

TiledTarget::State::Plan TiledTarget::State::PlanTile(int tile) const {
    Plan p;
    p.x0 = (tile % columns) * tileWidth, p.y0 = (tile / columns) * tileHeight;
    p.x1 = std::min(p.x0 + tileWidth, target.colour.width);
    p.y1 = std::min(p.y0 + tileHeight, target.colour.height);
    p.n = int(first[size_t(tile) + 1] - first[size_t(tile)]);
    p.list = &order[first[size_t(tile)]];
    // The columns the tile's triangles may write: their bounding boxes'.
    for (int i = 0; i < p.n; ++i) {
        const Triangle& t = triangles[p.list[i]].triangle;
        p.drawn = p.drawn.Hull({t.xMin, t.xMax + 1});
    }
    p.write = noted[size_t(tile)] & (p.n > 0 ? kColourNoted | kDepthNoted : writeNoted);
    return p;
}

// The tile's triangles drawn into the helper's own memory: its columns drawn (widened to
// whole groups of the scan) of colour and depth, which start as the tile's (its pending
// clears, or what the surfaces hold). Nothing shared is read once the claim is aside. Returns
// the surfaces as drawn, or nothing (columns empty) when the tile does not fit.
TiledTarget::State::Aside TiledTarget::State::DrawAside(const Plan& p, TaskClaim& claim) const {
    const Surface& colour = target.colour;
    const Surface& depth = target.depth;
    Aside a;
    const Columns drawn = {std::max(p.drawn.begin, p.x0), std::min(p.drawn.end, p.x1)};
    if (drawn.Empty()) return a;
    const Columns cols = {drawn.begin & ~7, std::min((drawn.end + 7) & ~7, p.x1)};
    const int width = cols.end - cols.begin, height = p.y1 - p.y0;
    const auto Round = [](size_t bytes) { return (bytes + 63) & ~size_t(63); };
    const size_t triangleBytes = Round(sizeof(Binned) * size_t(p.n));
    const size_t colourBytes = Round(size_t(width) * height * BytesPerPixel(colour.format));
    const size_t depthBytes =
        depth.pixels ? Round(size_t(width) * height * BytesPerPixel(depth.format)) : 0;
    if (kAsideHeader + triangleBytes + colourBytes + depthBytes > claim.ScratchBytes()) return a;
    // A depth surface smaller than the colour surface: tiles reaching past it are drawn in place.
    if (depth.pixels && (cols.end > depth.width || p.y1 > depth.height)) return a;
    uint8_t* memory = claim.Scratch() + kAsideHeader;
    Binned* local = reinterpret_cast<Binned*>(memory);
    for (int i = 0; i < p.n; ++i) local[i] = triangles[p.list[i]];
    // What the surfaces hold is read before the claim is aside; clears are written after.
    a.target = target;
    a.target.colour = Window(colour, memory + triangleBytes, cols.begin, p.y0, width);
    const bool clearColour = p.write & kColourNoted;
    if (!clearColour) CopyRect(colour, a.target.colour, cols.begin, p.y0, cols.end, p.y1);
    const bool clearDepth = depth.pixels && (p.write & kDepthNoted);
    if (depth.pixels) {
        a.target.depth =
            Window(depth, memory + triangleBytes + colourBytes, cols.begin, p.y0, width);
        if (!clearDepth) CopyRect(depth, a.target.depth, cols.begin, p.y0, cols.end, p.y1);
    }
    const uint32_t colourClear = colourValue, depthClear = depthValue;
    claim.Aside();
    if (clearColour) FillRect(a.target.colour, colourClear, cols.begin, p.y0, cols.end, p.y1);
    if (clearDepth) FillRect(a.target.depth, depthClear, cols.begin, p.y0, cols.end, p.y1);
    const ScanRect rect = {cols.begin, p.y0, cols.end, p.y1, true};
    for (int i = 0; i < p.n; ++i) local[i].scan(local[i].triangle, a.target, rect);
    a.columns = cols;
    return a;
}

void TiledTarget::State::ResolveTile(int tile, TaskClaim* claim) {
    const Surface& colour = target.colour;
    const Surface& depth = target.depth;
    const Plan p = PlanTile(tile);
    // A helper leaves what it drew aside at the start of its scratch memory, for the caller
    // to publish when it does.
    Aside aside;
    if (claim && claim->Publishing()) {
        std::memcpy(&aside, claim->Scratch(), sizeof(aside));
    } else if (claim) {
        if (p.n > 0) aside = DrawAside(p, *claim);
        std::memcpy(claim->Scratch(), &aside, sizeof(aside));
        if (!claim->Commit()) return;  // taken back, or left for the caller to publish
    }
    if (p.n > 0 || (p.write & kColourNoted))
        PrepareTile(colour, &colourKnown[size_t(tile)], p.write & kColourNoted, colourValue, p.x0,
                    p.y0, p.x1, p.y1, p.drawn, aside.columns);
    if (depth.pixels && (p.n > 0 || (p.write & kDepthNoted)))
        PrepareTile(depth, &depthKnown[size_t(tile)], p.write & kDepthNoted, depthValue, p.x0, p.y0,
                    p.x1, p.y1, p.drawn, aside.columns);
    noted[size_t(tile)] &= uint8_t(~p.write);
    const Columns& cols = aside.columns;
    if (!cols.Empty()) {
        CopyRect(aside.target.colour, colour, cols.begin, p.y0, cols.end, p.y1);
        if (depth.pixels) CopyRect(aside.target.depth, depth, cols.begin, p.y0, cols.end, p.y1);
    } else if (p.n > 0) {
        const ScanRect rect = {p.x0, p.y0, p.x1, p.y1, true};
        for (int i = 0; i < p.n; ++i) {
            const Binned& b = triangles[p.list[i]];
            b.scan(b.triangle, target, rect);
        }
    }
    if (!out) return;
    const int x0 = p.x0, y0 = p.y0, x1 = p.x1, y1 = p.y1;
    const size_t pitch = size_t(colour.width);
    if (noted[size_t(tile)] & kColourNoted) {
        // A tile still showing the clear it showed last time is not written again.
        if (outKept && outKnown[size_t(tile)].Holds(colourArgb)) return;
        for (int y = y0; y < y1; ++y)
            std::fill_n(out + size_t(y) * pitch + x0, x1 - x0, colourArgb);
        outKnown[size_t(tile)] = Known{true, colourArgb, {}};
    } else {
        ReadRect(colour, out, pitch, x0, y0, x1, y1);
        outKnown[size_t(tile)] = Known{};
    }
}

// A counting sort of the pairs by tile, which keeps each tile's triangles in draw order.
void TiledTarget::State::SortPairs() {
    const size_t tiles = size_t(Tiles());
    std::fill(first.get(), first.get() + tiles + 1, 0u);
    for (int p = 0; p < pairs; ++p) ++first[pairTile[size_t(p)] + 1];
    for (size_t i = 0; i < tiles; ++i) first[i + 1] += first[i];
    std::copy(first.get(), first.get() + tiles, cursor.get());
    for (int p = 0; p < pairs; ++p) order[cursor[pairTile[size_t(p)]]++] = pairTriangle[size_t(p)];
}

void TiledTarget::State::Run(uint32_t* picture, bool pictureKept, uint8_t writeAll) {
    if (count == 0 && !picture && !writeAll) return;
    if (beforeWrite) beforeWrite(beforeWriteContext);
    SortPairs();
    out = picture;
    outKept = pictureKept;
    writeNoted = writeAll;
    // Tiles with triangles, most first; then those that only write clears or read out.
    int jobs = 0;
    for (int tile = 0; tile < Tiles(); ++tile)
        if (first[size_t(tile) + 1] > first[size_t(tile)]) work[size_t(jobs++)] = uint32_t(tile);
    std::sort(work.get(), work.get() + jobs, [this](uint32_t a, uint32_t b) {
        const uint32_t na = first[a + 1] - first[a], nb = first[b + 1] - first[b];
        return na != nb ? na > nb : a < b;
    });
    for (int tile = 0; tile < Tiles(); ++tile)
        if (first[size_t(tile) + 1] == first[size_t(tile)] &&
            (picture || (noted[size_t(tile)] & writeAll)))
            work[size_t(jobs++)] = uint32_t(tile);
    RunParallel(ResolveTileJob, this, jobs, /*takeBack=*/true);
    count = 0;
    pairs = 0;
    out = nullptr;
    outKept = false;
    writeNoted = 0;
}

TiledTarget::TiledTarget() : state_(new State) {}
TiledTarget::~TiledTarget() = default;

void TiledTarget::Bind(const Target& target, int tileWidth, int tileHeight) {
    State& s = *state_;
    s.target = target;
    s.count = 0;
    const Surface& colour = target.colour;
    const bool drawable = colour.pixels && colour.width > 0 && colour.height > 0 &&
                          colour.width <= kMaxSurfaceSide && colour.height <= kMaxSurfaceSide;
    // Whole groups of eight pixels in a tile: the scan writes a group at a time.
    s.tileWidth = std::max(8, (tileWidth + 7) & ~7);
    s.tileHeight = std::max(1, tileHeight);
    s.columns = drawable ? (colour.width + s.tileWidth - 1) / s.tileWidth : 0;
    s.rows = drawable ? (colour.height + s.tileHeight - 1) / s.tileHeight : 0;
    // Uninitialised: only the entries a frame uses are ever touched.
    s.triangles.reset(drawable ? new Binned[kMaxTriangles] : nullptr);
    // Room for a frame of many triangles, and for one that covers every tile.
    s.pairs = 0;
    s.maxPairs = std::max(kMinPairs, s.Tiles());
    s.pairTile.reset(new uint32_t[size_t(s.maxPairs)]);
    s.pairTriangle.reset(new uint16_t[size_t(s.maxPairs)]);
    s.order.reset(new uint16_t[size_t(s.maxPairs)]);
    s.first.reset(new uint32_t[size_t(s.Tiles()) + 1]());
    s.cursor.reset(new uint32_t[size_t(s.Tiles())]);
    s.work.reset(new uint32_t[size_t(s.Tiles())]);
    s.noted.reset(new uint8_t[size_t(s.Tiles())]());
    s.outKnown.reset(new Known[size_t(s.Tiles())]);
    s.colourKnown.reset(new Known[size_t(s.Tiles())]);
    s.depthKnown.reset(new Known[size_t(s.Tiles())]);
}

void TiledTarget::ClearColour(uint32_t argb) {
    State& s = *state_;
    const uint32_t format = s.target.colour.format;
    if (s.Tiles() == 0 || BytesPerPixel(format) == 0 || DepthMax(format) != 0) return;
    s.Run(nullptr, false, 0);  // draws recorded before the clear come first
    s.colourValue = PackColour(format, argb);
    s.colourArgb = UnpackColour(format, s.colourValue);
    s.NoteClear(kColourNoted, s.colourKnown.get(), s.colourValue);
}

void TiledTarget::ClearDepth(float z) {
    State& s = *state_;
    const Surface& depth = s.target.depth;
    if (s.Tiles() == 0 || !depth.pixels || DepthMax(depth.format) == 0) return;
    s.Run(nullptr, false, 0);
    s.depthValue = QuantiseDepth(depth.format, z);
    s.NoteClear(kDepthNoted, s.depthKnown.get(), s.depthValue);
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

void TiledTarget::Resolve(uint32_t* out, bool outHoldsLast) {
    State& s = *state_;
    if (!out || s.Tiles() == 0) return s.Run(nullptr, false, 0);
    const uint32_t format = s.target.colour.format;
    if (BytesPerPixel(format) == 0 || DepthMax(format) != 0) return s.Run(nullptr, false, 0);
    s.Run(out, outHoldsLast, 0);
}

void TiledTarget::Present() {
    State& s = *state_;
    if (s.Tiles() > 0) s.Run(nullptr, false, kColourNoted);
}

void TiledTarget::Finish() {
    State& s = *state_;
    s.Run(nullptr, false, kColourNoted | kDepthNoted);
    // The caller may write into the surfaces now: what the tiles knew of them is forgotten.
    std::fill_n(s.colourKnown.get(), s.Tiles(), Known{});
    std::fill_n(s.depthKnown.get(), s.Tiles(), Known{});
}

void TiledTarget::BeforeWrite(void (*call)(void*), void* context) {
    state_->beforeWrite = call;
    state_->beforeWriteContext = context;
}

}  // namespace raster
