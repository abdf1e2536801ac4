// The demo's scene at 800 x 600: a few pixels worked out by hand, the same pictures whether
// the helper threads share the work or not and whether it is drawn at once or in tiles, and
// no allocation once the first frame is drawn.

// This file replaces operator new and delete with malloc and free to count allocations. GCC
// sees the library's operator new in the test framework's inlined code beside our free() and
// warns of a mismatch that replacing both makes sound.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster_test_support.h"
#include "tests/support/scene_oracle.h"

namespace {

using raster_test::Canvas;

// The rasteriser is tested on its own here, so its input is the scene as the oracle
// describes it (no application in the link), rounded once to the device's floats.
Mat4 ToMat4(const scene_oracle::Matrix& m) {
    Mat4 r;
    float* out = &r._11;
    for (int i = 0; i < 16; ++i) out[i] = float(m.m[i / 4][i % 4]);
    return r;
}

// The demo's twelve boxes, rounded once to the device's floats.
const std::array<std::array<raster::Vertex, 18>, 12>& Blocks() {
    static const auto blocks = [] {
        std::array<std::array<raster::Vertex, 18>, 12> all;
        for (int i = 0; i < 12; ++i) {
            for (int k = 0; k < 18; ++k) {
                const scene_oracle::Vertex v = scene_oracle::BoxVertex(scene_oracle::kBoxes[i], k);
                all[i][k] = {float(v.x), float(v.y), float(v.z), v.argb};
            }
        }
        return all;
    }();
    return blocks;
}

// The demo's frame: camera at (0, 0, -100) looking at the origin, field of view pi / 4,
// aspect 1, near 1, far 500, culling counter-clockwise triangles.
void SetSceneState(Canvas& c, uint32_t clock) {
    c.state.world = ToMat4(scene_oracle::World(clock));
    c.state.view = ToMat4(scene_oracle::View());
    c.state.projection = ToMat4(scene_oracle::Projection());
    c.state.cullMode = 3;
}

void DrawScene(Canvas& c, uint32_t clock) {
    raster::ClearColour(c.target.colour, raster_test::kBackground);
    raster::ClearDepth(c.target.depth, 1.0f);
    SetSceneState(c, clock);
    for (const auto& v : Blocks())
        for (const scene_oracle::Strip& s : scene_oracle::kStrips)
            raster::DrawTriangleStrip(c.target, c.state, v.data(), uint32_t(s.first),
                                      uint32_t(s.triangles));
}

// The same frame recorded in tiles and resolved into picture.
void DrawSceneTiled(Canvas& c, raster::TiledTarget& tiles, uint32_t clock, uint32_t* picture) {
    tiles.ClearColour(raster_test::kBackground);
    tiles.ClearDepth(1.0f);
    SetSceneState(c, clock);
    for (const auto& v : Blocks())
        for (const scene_oracle::Strip& s : scene_oracle::kStrips)
            tiles.Draw(c.state, v.data(), uint32_t(s.first), uint32_t(s.triangles));
    tiles.Resolve(picture);
}

// Allocations through operator new on any thread while g_counting is set.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

TEST(Scene, FramesAfterTheFirstAllocateNothing) {
    Canvas c(800, 600, raster::kX8R8G8B8, raster::kD24X8);
    raster::TiledTarget tiles;
    tiles.Bind(c.target);
    std::vector<uint32_t> picture(800 * 600);
    DrawScene(c, 0);
    DrawSceneTiled(c, tiles, 0, picture.data());
    g_counting = true;
    for (uint32_t clock = 100; clock < 1000; clock += 100) {
        DrawScene(c, clock);
        DrawSceneTiled(c, tiles, clock, picture.data());
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

TEST(Scene, UnturnedFrameShowsTheNearFaces) {
    Canvas c(800, 600, raster::kX8R8G8B8, raster::kD32);
    DrawScene(c, 0);
    // The screen centre lies on the diagonal of the near face of the block at the middle
    // (z = 7.5), halfway between its corners of red 255 and red 55.
    EXPECT_EQ(c.Pixel(400, 300), 0xFF9B0000u);
    // The left side of the first glyph, x = -30 on the near face z = -5, lands on
    // column 400 (1 - 30 cot(pi / 8) / 95) = 95.05.
    EXPECT_EQ(c.Pixel(95, 300), raster_test::kBackground);
    EXPECT_NE(c.Pixel(96, 300), raster_test::kBackground);
    EXPECT_EQ(c.Pixel(0, 0), raster_test::kBackground);
    EXPECT_EQ(c.Pixel(799, 599), raster_test::kBackground);
}

struct ThreadCase {
    const char* name;
    uint32_t colourFormat, depthFormat;
};

const ThreadCase kThreadCases[] = {
    {"X8R8G8B8_D32", raster::kX8R8G8B8, raster::kD32},
    {"R5G6B5_D16", raster::kR5G6B5, raster::kD16},
    {"R8G8B8_D24X8", raster::kR8G8B8, raster::kD24X8},
};

class SceneThreadsTest : public ::testing::TestWithParam<ThreadCase> {
  protected:
    void TearDown() override { raster::SetHelperThreads(-1); }
};

TEST_P(SceneThreadsTest, HelperThreadsChangeNoPixel) {
    for (uint32_t clock : {0u, 1234u, 20000u, 43365u}) {
        Canvas alone(800, 600, GetParam().colourFormat, GetParam().depthFormat);
        Canvas shared(800, 600, GetParam().colourFormat, GetParam().depthFormat);
        raster::SetHelperThreads(0);
        DrawScene(alone, clock);
        raster::SetHelperThreads(3);
        DrawScene(shared, clock);
        EXPECT_TRUE(alone.colour == shared.colour) << "clock " << clock;
        EXPECT_TRUE(alone.depth == shared.depth) << "clock " << clock;
        // Reading the picture back on the helpers gives what ReadPixel gives.
        std::vector<uint32_t> all(800 * 600);
        raster::ReadPixels(shared.target.colour, all.data());
        int differ = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) differ += all[size_t(y * 800 + x)] != alone.Pixel(x, y);
        EXPECT_EQ(differ, 0) << "clock " << clock;
    }
}

// A frame recorded in tiles of tileWidth x tileHeight and resolved with helpers helper
// threads: the picture read out and, once every noted clear is written, both surfaces byte
// for byte those of the immediate draws on one thread (alone, at clock).
struct TiledRun {
    int helpers, tileWidth, tileHeight;
};
void ExpectTiledAsAlone(const ThreadCase& c, const Canvas& alone, uint32_t clock, TiledRun run,
                        const std::string& what) {
    raster::SetHelperThreads(run.helpers);
    Canvas tiled(800, 600, c.colourFormat, c.depthFormat);
    raster::TiledTarget tiles;
    tiles.Bind(tiled.target, run.tileWidth, run.tileHeight);
    std::vector<uint32_t> picture(800 * 600);
    // A frame before, so that the one compared draws over an old picture.
    DrawSceneTiled(tiled, tiles, clock + 5000, picture.data());
    DrawSceneTiled(tiled, tiles, clock, picture.data());
    int differ = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) differ += picture[size_t(y * 800 + x)] != alone.Pixel(x, y);
    const std::string where =
        what + "clock " + std::to_string(clock) + ", " + std::to_string(run.helpers) +
        " helpers, tiles " + std::to_string(run.tileWidth) + " x " + std::to_string(run.tileHeight);
    EXPECT_EQ(differ, 0) << where;
    tiles.Finish();
    EXPECT_TRUE(alone.colour == tiled.colour) << where;
    EXPECT_TRUE(alone.depth == tiled.depth) << where;
}

// Bands of whole rows, and tiles that cut spans, down to one group of the scan wide, on one
// thread and on several.
TEST_P(SceneThreadsTest, TilesChangeNoPixelOnAnyThreadCount) {
    for (uint32_t clock : {0u, 1234u, 20000u, 43365u}) {
        Canvas alone(800, 600, GetParam().colourFormat, GetParam().depthFormat);
        raster::SetHelperThreads(0);
        DrawScene(alone, clock);
        for (const TiledRun run :
             {TiledRun{0, 1024, 16}, TiledRun{3, 1024, 16}, TiledRun{3, 64, 32}, TiledRun{1, 30, 7},
              TiledRun{3, 8, 16}, TiledRun{2, 16, 8}})
            ExpectTiledAsAlone(GetParam(), alone, clock, run, "");
    }
}

// Helpers that lose their processor in the middle of a tile have it drawn again by the
// calling thread, and what they draw afterwards is dropped; helpers whose results the calling
// thread publishes. Either way the picture is the one drawn alone.
TEST_P(SceneThreadsTest, LateHelpersChangeNoPixel) {
    struct Trial {
        int lateMicroseconds;
        bool callerPublishes;
    };
    for (const Trial trial : {Trial{3000, false}, Trial{0, true}, Trial{3000, true}}) {
        raster::SetHelperTrials(true, trial.lateMicroseconds, trial.callerPublishes);
        const std::string what = "late " + std::to_string(trial.lateMicroseconds) +
                                 " us, caller publishes " + std::to_string(trial.callerPublishes) +
                                 ": ";
        for (uint32_t clock : {1234u, 43365u}) {
            Canvas alone(800, 600, GetParam().colourFormat, GetParam().depthFormat);
            raster::SetHelperThreads(0);
            DrawScene(alone, clock);
            for (const TiledRun run : {TiledRun{3, 1024, 16}, TiledRun{2, 64, 32}})
                ExpectTiledAsAlone(GetParam(), alone, clock, run, what);
        }
    }
    raster::SetHelperTrials(false);
}

INSTANTIATE_TEST_SUITE_P(Raster, SceneThreadsTest, ::testing::ValuesIn(kThreadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
    void* p = std::malloc(size ? size : 1);
    if (!p) std::abort();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
