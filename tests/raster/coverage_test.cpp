// Which pixels a triangle covers: samples at integer pixel centres, the top-left rule, no
// pixel twice and no gap along shared edges, the guard band, Gouraud colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster_test_support.h"

namespace {

using raster_test::Canvas;

struct CoverageCase {
    const char* name;
    float x0, y0, x1, y1, x2, y2;  // screen pixels
    bool (*inside)(int x, int y);  // hand-derived coverage
};

// Each triangle's pixels worked out on paper: a sample on a left or top edge is in, one on a
// right or bottom edge is out.
const CoverageCase kCoverage[] = {
    // Legs on x = 0 (left, in) and y = 0 (top, in); hypotenuse x + y = 10 (right, out).
    {"RightAngleOnCentres", 0, 0, 10, 0, 0, 10,
     [](int x, int y) { return x >= 0 && y >= 0 && x + y <= 9; }},
    // The same shifted by half a pixel: no sample lies on an edge.
    {"RightAngleBetweenCentres", 0.5f, 0.5f, 10.5f, 0.5f, 0.5f, 10.5f,
     [](int x, int y) { return x >= 1 && y >= 1 && x + y <= 10; }},
    // Flat top on row 4 (in); (8, 4) also lies on the right edge, so it is out.
    {"FlatTop", 0, 4, 8, 4, 4, 8, [](int x, int y) { return y >= 4 && x >= y - 4 && x + y <= 11; }},
    // Flat bottom on row 4 (out); the apex (4, 0) lies on the right edge, so it is out.
    {"FlatBottom", 4, 0, 8, 4, 0, 4,
     [](int x, int y) { return y <= 3 && x >= 4 - y && x <= 3 + y; }},
    // Thinner than a pixel and between the centres of column 2 and 3: nothing.
    {"SliverBetweenCentres", 2.25f, 0, 2.75f, 0, 2.5f, 12, [](int, int) { return false; }},
    // A sliver whose left edge runs through the centres of column 2: that column, but not at
    // the apex (2, 0), where the right edge starts too.
    {"SliverOnCentres", 2, 0, 2.5f, 12, 2, 12,
     [](int x, int y) { return x == 2 && y >= 1 && y <= 11; }},
};

class CoverageTest : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(CoverageTest, CoversTheHandDerivedPixels) {
    const CoverageCase& c = GetParam();
    // Both windings: coverage must not depend on the vertex order.
    for (int order = 0; order < 2; ++order) {
        Canvas canvas(16, 16);
        const uint32_t red = 0xFFFF0000u;
        if (order == 0)
            canvas.Strip({canvas.At(c.x0, c.y0, 0.5f, red), canvas.At(c.x1, c.y1, 0.5f, red),
                          canvas.At(c.x2, c.y2, 0.5f, red)});
        else
            canvas.Strip({canvas.At(c.x0, c.y0, 0.5f, red), canvas.At(c.x2, c.y2, 0.5f, red),
                          canvas.At(c.x1, c.y1, 0.5f, red)});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(canvas.Pixel(x, y), c.inside(x, y) ? red : raster_test::kBackground)
                    << "pixel (" << x << ", " << y << "), order " << order;
    }
}

INSTANTIATE_TEST_SUITE_P(Raster, CoverageTest, ::testing::ValuesIn(kCoverage),
                         [](const auto& info) { return std::string(info.param.name); });

// A mesh of triangles that covers more than the whole surface: every pixel must be drawn by
// exactly one triangle. Each triangle is drawn alone and its pixels counted.
void ExpectEachPixelOnce(const std::vector<float>& gx, const std::vector<float>& gy,
                         float (*jitter)(int i, int j, int axis)) {
    const int size = 32;
    const int n = int(gx.size());
    auto point = [&](int i, int j, float z, uint32_t colour, const Canvas& c) {
        const bool inner = i > 0 && j > 0 && i < n - 1 && j < n - 1;
        return c.At(gx[size_t(i)] + (inner ? jitter(i, j, 0) : 0.0f),
                    gy[size_t(j)] + (inner ? jitter(i, j, 1) : 0.0f), z, colour);
    };
    std::vector<int> count(size * size, 0);
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
            for (int half = 0; half < 2; ++half) {
                Canvas c(size, size);
                const uint32_t white = 0xFFFFFFFFu;
                // Alternate the diagonal so that both slopes meet at shared edges.
                const bool flip = (i + j) % 2 == 1;
                std::vector<raster::Vertex> tri;
                if (!flip)
                    tri = half == 0 ? std::vector<raster::Vertex>{point(i, j, 0, white, c),
                                                                  point(i + 1, j, 0, white, c),
                                                                  point(i, j + 1, 0, white, c)}
                                    : std::vector<raster::Vertex>{point(i + 1, j, 0, white, c),
                                                                  point(i + 1, j + 1, 0, white, c),
                                                                  point(i, j + 1, 0, white, c)};
                else
                    tri = half == 0 ? std::vector<raster::Vertex>{point(i, j, 0, white, c),
                                                                  point(i + 1, j + 1, 0, white, c),
                                                                  point(i, j + 1, 0, white, c)}
                                    : std::vector<raster::Vertex>{point(i, j, 0, white, c),
                                                                  point(i + 1, j, 0, white, c),
                                                                  point(i + 1, j + 1, 0, white, c)};
                c.Strip(tri);
                const std::vector<bool> covered = c.Covered();
                for (int p = 0; p < size * size; ++p) count[size_t(p)] += covered[size_t(p)];
            }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            EXPECT_EQ(count[size_t(y * size + x)], 1) << "pixel (" << x << ", " << y << ")";
}

TEST(FillRule, GridOnPixelCentresDrawsEveryPixelOnce) {
    // Horizontal, vertical and 45-degree edges running straight through pixel centres.
    const std::vector<float> g = {-4, 0, 8, 16, 24, 36};
    ExpectEachPixelOnce(g, g, [](int, int, int) { return 0.0f; });
}

TEST(FillRule, JitteredMeshDrawsEveryPixelOnce) {
    // Inner vertices moved to assorted sub-pixel positions, some onto pixel centres.
    const std::vector<float> g = {-3, 5, 11, 16, 22, 29, 35};
    ExpectEachPixelOnce(g, g, [](int i, int j, int axis) {
        static const float kOffsets[] = {0.0f, 0.37f, -0.5f, 0.8125f, -0.171875f, 1.0f, 0.5f};
        return kOffsets[(i * 3 + j * 5 + axis * 2) % 7];
    });
}

TEST(GuardBand, HugeTriangleFillsTheSurface) {
    Canvas c(16, 16);
    const uint32_t green = 0xFF00FF00u;
    c.Strip({c.At(-4000, -3000, 0.5f, green), c.At(5000, -3000, 0.5f, green),
             c.At(0, 9000, 0.5f, green)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(c.Pixel(x, y), green) << x << ", " << y;
}

TEST(GuardBand, TriangleCutAtTheBandKeepsItsVisibleShape) {
    // The far vertex lies past the guard band, so the triangle is clipped there; on the
    // surface its edges are unchanged: row 0 lies above the upper edge (and (0, 0) is on the
    // right-hand upper edge), every other row is full.
    Canvas c(16, 16);
    const uint32_t blue = 0xFF0000FFu;
    c.Strip({c.At(0, 0, 0.5f, blue), c.At(3200, 8, 0.5f, blue), c.At(0, 16, 0.5f, blue)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(c.Pixel(x, y), y >= 1 ? blue : raster_test::kBackground) << x << ", " << y;
}

TEST(GuardBand, TriangleOffTheSurfaceDrawsNothing) {
    Canvas c(16, 16);
    c.Strip({c.At(-40, 0, 0.5f, ~0u), c.At(-20, 0, 0.5f, ~0u), c.At(-30, 10, 0.5f, ~0u)});
    c.Strip({c.At(0, 17, 0.5f, ~0u), c.At(16, 17, 0.5f, ~0u), c.At(8, 30, 0.5f, ~0u)});
    for (bool covered : c.Covered()) EXPECT_FALSE(covered);
}

TEST(Gouraud, ColourIsInterpolatedAcrossTheTriangle) {
    // Red 0 at x = 0 and 160 at x = 16, blue 0 at y = 0 and 240 at y = 16: red = 10 x and
    // blue = 15 y at every covered pixel centre.
    Canvas c(16, 16);
    c.Strip({c.At(0, 0, 0.5f, 0xFF000000u), c.At(16, 0, 0.5f, 0xFFA00000u),
             c.At(0, 16, 0.5f, 0xFF0000F0u)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x + y < 16; ++x)
            EXPECT_EQ(c.Pixel(x, y), 0xFF000000u | uint32_t(10 * x) << 16 | uint32_t(15 * y))
                << x << ", " << y;
}

}  // namespace
