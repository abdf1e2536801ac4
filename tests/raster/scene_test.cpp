// The demo's scene at 800 x 600: a few pixels worked out by hand, the same pictures whether
// the helper threads share the work or not, and no allocation once the first frame is drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster_test_support.h"

namespace {

using raster_test::Canvas;

struct Box {
    float w, h, d, x, y, z;
};

// Sizes and centres of the twelve blocks in slot order.
const Box kBoxes[12] = {
    {20, 10, 10, -20, -15, 0}, {5, 20, 10, -27.5f, 0, 0}, {20, 10, 10, -20, 15, 0},
    {5, 25, 5, -5, 0, 10},     {5, 25, 5, 5, 0, 10},      {5, 5, 5, 0, 10, 10},
    {20, 5, 5, 20, 10, 10},    {20, 5, 5, 20, 0, 10},     {20, 5, 5, 20, -10, 10},
    {5, 5, 5, 12.5f, 5, 10},   {5, 5, 5, 27.5f, -5, 10},  {5, 5, 5, 0, 0, 10},
};

std::vector<raster::Vertex> BlockVertices(const Box& b) {
    const float l = b.x - b.w * 0.5f, r = b.x + b.w * 0.5f;
    const float bo = b.y - b.h * 0.5f, t = b.y + b.h * 0.5f;
    const float n = b.z - b.d * 0.5f, f = b.z + b.d * 0.5f;
    return {{l, t, n, 0xFF0000FFu},  {l, t, f, 0xFF0000FFu},  {r, t, n, 0xFF000037u},
            {r, t, f, 0xFF0000FAu},  {l, bo, n, 0xFFFF0000u}, {l, t, n, 0xFFFF0000u},
            {r, bo, n, 0xFF370000u}, {r, t, n, 0xFFFF0000u},  {r, bo, f, 0xFF0000FFu},
            {r, t, f, 0xFF0000FFu},  {l, bo, f, 0xFF140000u}, {l, t, f, 0xFFFF0000u},
            {l, bo, n, 0xFFFF0000u}, {l, t, n, 0xFFFF0000u},  {r, bo, n, 0xFF0000FFu},
            {r, bo, f, 0xFF0000FFu}, {l, bo, n, 0xFF000019u}, {l, bo, f, 0xFF000019u}};
}

Mat4 Multiply(const Mat4& a, const Mat4& b) {
    const float* x = &a._11;
    const float* y = &b._11;
    Mat4 r;
    float* o = &r._11;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            o[4 * i + j] = x[4 * i] * y[j] + x[4 * i + 1] * y[4 + j] + x[4 * i + 2] * y[8 + j] +
                           x[4 * i + 3] * y[12 + j];
    return r;
}

// The world transform at clock reading t: rotations about X, Y and Z at the demo's rates.
Mat4 World(uint32_t t) {
    const float ax = float(t % 43366u) * 0.0016666667f;
    const float ay = float(t % 43366u) * 0.0033333334f;
    const float az = float(t % 43366u) * 0.004f;
    Mat4 x = {}, y = {}, z = {};
    x._11 = 1, x._22 = std::cos(ax), x._23 = std::sin(ax), x._32 = -x._23, x._33 = x._22;
    y._11 = std::cos(ay), y._13 = -std::sin(ay), y._22 = 1, y._31 = -y._13, y._33 = y._11;
    z._11 = std::cos(az), z._12 = std::sin(az), z._21 = -z._12, z._22 = z._11, z._33 = 1;
    x._44 = y._44 = z._44 = 1;
    return Multiply(Multiply(x, y), z);
}

// The demo's frame: camera at (0, 0, -100) looking at the origin, field of view pi / 4,
// aspect 1, near 1, far 500, culling counter-clockwise triangles.
void DrawScene(Canvas& c, uint32_t clock) {
    raster::ClearColour(c.target.colour, raster_test::kBackground);
    raster::ClearDepth(c.target.depth, 1.0f);
    c.state.world = World(clock);
    c.state.view = raster_test::Identity();
    c.state.view._43 = 100;
    const float ys = std::cos(0.3926991f) / std::sin(0.3926991f), q = 500.0f / 499.0f;
    c.state.projection = {};
    c.state.projection._11 = ys, c.state.projection._22 = ys;
    c.state.projection._33 = q, c.state.projection._34 = 1, c.state.projection._43 = -q;
    c.state.cullMode = 3;
    static const std::vector<std::vector<raster::Vertex>> blocks = [] {
        std::vector<std::vector<raster::Vertex>> all;
        for (const Box& b : kBoxes) all.push_back(BlockVertices(b));
        return all;
    }();
    for (const std::vector<raster::Vertex>& v : blocks) {
        raster::DrawTriangleStrip(c.target, c.state, v.data(), 0, 2);
        raster::DrawTriangleStrip(c.target, c.state, v.data(), 4, 8);
        raster::DrawTriangleStrip(c.target, c.state, v.data(), 14, 2);
    }
}

// Allocations through operator new on any thread while g_counting is set.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

TEST(Scene, FramesAfterTheFirstAllocateNothing) {
    Canvas c(800, 600, raster::kX8R8G8B8, raster::kD24X8);
    DrawScene(c, 0);
    g_counting = true;
    for (uint32_t clock = 100; clock < 1000; clock += 100) DrawScene(c, clock);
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
