// Facing and culling from the screen-space winding, and triangle strips, which reverse every
// second triangle so that all keep the winding of the first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster_test_support.h"

namespace {

using raster_test::Canvas;

constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct CullCase {
    const char* name;
    uint32_t cullMode;
    bool clockwise;  // on the screen, y down
    bool drawn;
};

const CullCase kCull[] = {
    {"NoneClockwise", 1, true, true}, {"NoneCounterClockwise", 1, false, true},
    {"CwClockwise", 2, true, false},  {"CwCounterClockwise", 2, false, true},
    {"CcwClockwise", 3, true, true},  {"CcwCounterClockwise", 3, false, false},
};

class CullTest : public ::testing::TestWithParam<CullCase> {};

TEST_P(CullTest, CullsByScreenWinding) {
    Canvas c(16, 16);
    c.state.cullMode = GetParam().cullMode;
    // (0, 0) -> (8, 0) -> (0, 8) turns clockwise on a screen whose y axis points down.
    if (GetParam().clockwise)
        c.Strip({c.At(0, 0, 0.5f, kWhite), c.At(8, 0, 0.5f, kWhite), c.At(0, 8, 0.5f, kWhite)});
    else
        c.Strip({c.At(0, 0, 0.5f, kWhite), c.At(0, 8, 0.5f, kWhite), c.At(8, 0, 0.5f, kWhite)});
    EXPECT_EQ(c.Pixel(2, 2) == kWhite, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Raster, CullTest, ::testing::ValuesIn(kCull),
                         [](const auto& info) { return std::string(info.param.name); });

// A band of six triangles over [0, 12] x [0, 8], bottom and top vertices alternating. Its
// first triangle (0, 8), (0, 0), (4, 8) is clockwise, so with every second triangle reversed
// all six are.
std::vector<raster::Vertex> Band(const Canvas& c) {
    std::vector<raster::Vertex> v;
    for (int i = 0; i <= 3; ++i) {
        v.push_back(c.At(4.0f * i, 8, 0.5f, kWhite));
        v.push_back(c.At(4.0f * i, 0, 0.5f, kWhite));
    }
    return v;
}

struct StripCase {
    const char* name;
    uint32_t cullMode;
    uint32_t first, triangles;
    int x0, x1;  // columns expected drawn, [x0, x1), over rows 0 to 7
};

const StripCase kStrip[] = {
    {"AllKeptWhenCullingCounterClockwise", 3, 0, 6, 0, 12},
    {"AllCulledWhenCullingClockwise", 2, 0, 6, 0, 0},
    {"AllDrawnWithoutCulling", 1, 0, 6, 0, 12},
    // Parity counts from the draw's first vertex: starting at vertex 2 the strip begins
    // with the clockwise (4, 8), (4, 0), (8, 8).
    {"FromAnEvenFirstVertex", 3, 2, 4, 4, 12},
    // Starting at vertex 1 every triangle of the draw runs counter-clockwise.
    {"FromAnOddFirstVertex", 2, 1, 5, 0, 12},
    {"TheFirstTwoTrianglesOnly", 3, 0, 2, 0, 4},
};

class StripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripTest, ReversesEverySecondTriangle) {
    const StripCase& s = GetParam();
    Canvas c(16, 16);
    c.state.cullMode = s.cullMode;
    const std::vector<raster::Vertex> v = Band(c);
    raster::DrawTriangleStrip(c.target, c.state, v.data(), s.first, s.triangles);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // From an odd first vertex the band starts at the top-left corner (0, 0): its
            // first triangle is (0, 0), (4, 8), (4, 0), whose left edge runs diagonally.
            bool inside = y < 8 && x >= s.x0 && x < s.x1;
            if (s.first == 1) inside = inside && (x >= 4 || 2 * x >= y);
            EXPECT_EQ(c.Pixel(x, y) == kWhite, inside) << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Raster, StripTest, ::testing::ValuesIn(kStrip),
                         [](const auto& info) { return std::string(info.param.name); });

// A strip of hundreds of vertices (the vertex stage takes them in several batches) draws
// what its triangles draw one by one, each as a strip of its own in the winding the long
// strip gives it: from an even and from an odd first vertex, culling counter-clockwise.
TEST(Strip, LongStripDrawsItsTrianglesOneByOne) {
    for (const uint32_t first : {0u, 3u}) {
        Canvas whole(64, 64), single(64, 64);
        whole.state.cullMode = single.state.cullMode = 3;
        std::vector<raster::Vertex> v;
        for (int i = 0; i < 301; ++i) {
            const float x = float((i * 29) % 61) + 0.25f, y = float((i * 17) % 59) + 0.75f;
            v.push_back(whole.At(x, y, 0.5f, 0xFF000000u | uint32_t(i * 2654435761u >> 8)));
        }
        const uint32_t triangles = uint32_t(v.size()) - first - 2;
        raster::DrawTriangleStrip(whole.target, whole.state, v.data(), first, triangles);
        for (uint32_t i = 0; i < triangles; ++i) {
            const raster::Vertex& a = v[first + i];
            const raster::Vertex& b = v[first + i + 1];
            const raster::Vertex& c = v[first + i + 2];
            single.Strip(i & 1 ? std::vector<raster::Vertex>{b, a, c}
                               : std::vector<raster::Vertex>{a, b, c});
        }
        EXPECT_TRUE(whole.colour == single.colour) << "first vertex " << first;
    }
}

}  // namespace
