// Clipping in homogeneous space: the near and far planes, with colours carried to the new
// vertices and interpolated perspective-correctly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "raster_test_support.h"

namespace {

using raster_test::Canvas;

// A projection with w = z and clip z = z - 1: the near plane is z = 1 and nothing reaches
// the far plane.
Mat4 NearAtOne() {
    Mat4 p = {};
    p._11 = p._22 = 1.0f;
    p._33 = 1.0f, p._34 = 1.0f;
    p._43 = -1.0f;
    return p;
}

int Red(uint32_t argb) { return int((argb >> 16) & 0xFF); }

TEST(Clip, TriangleCrossingTheNearPlane) {
    // A floor triangle (y = -1) from z = 3 to a vertex behind the eye at z = -1. Cut at
    // z = 1 it is the trapezoid (-1, 3), (1, 3), (0.5, 1), (-0.5, 1) in (x, z); on a 24 x 24
    // surface that is (8, 16), (16, 16), (18, 24), (6, 24) in pixels.
    Canvas c(24, 24);
    c.state.projection = NearAtOne();
    const uint32_t red0 = 0xFF004000u, red200 = 0xFFC84000u;  // green marks drawn pixels
    c.Strip({{-1, -1, 3, red0}, {1, -1, 3, red0}, {0, -1, -1, red200}});
    for (int y = 0; y < 24; ++y) {
        // Edges from (8, 16) to (6, 24) (left, in) and from (16, 16) to (18, 24) (right, out).
        const double left = 8.0 - (y - 16) / 4.0, right = 16.0 + (y - 16) / 4.0;
        for (int x = 0; x < 24; ++x) {
            const bool inside = y >= 16 && x >= left && x < right;
            EXPECT_EQ(c.Pixel(x, y) != raster_test::kBackground, inside) << x << ", " << y;
        }
    }
    // Red grows linearly with depth on the floor: 200 (3 - z) / 4, and row y sees the floor
    // at z = 12 / (y - 12). Screen-linear interpolation would give 12.5 (y - 16) instead.
    for (int y = 17; y < 24; ++y) {
        const double z = 12.0 / (y - 12);
        EXPECT_NEAR(Red(c.Pixel(12, y)), 50.0 * (3.0 - z), 1.0) << "row " << y;
    }
}

TEST(Clip, TriangleBeyondTheFarPlaneIsCut) {
    // With w = 1 and z running from 0.5 at the left edge to 1.5 at the right, z = w at the
    // middle column, which belongs to the right-hand (cut) edge and is not drawn.
    Canvas c(16, 16);
    const uint32_t white = 0xFFFFFFFFu;
    c.Strip({c.At(0, 0, 0.5f, white), c.At(16, 0, 1.5f, white), c.At(0, 16, 0.5f, white),
             c.At(16, 16, 1.5f, white)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(c.Pixel(x, y), x < 8 ? white : raster_test::kBackground) << x << ", " << y;
}

TEST(Clip, TriangleWhollyBehindTheEyeDrawsNothing) {
    Canvas c(16, 16);
    c.state.projection = NearAtOne();
    c.Strip({{-1, -1, -3, ~0u}, {1, -1, -3, ~0u}, {0, 1, 0.5f, ~0u}});
    for (bool covered : c.Covered()) EXPECT_FALSE(covered);
}

TEST(Clip, TriangleWithAVertexNotANumberIsDropped) {
    // Triangles 0 and 1 use the bad vertex 1 and are dropped; triangles 2 and 3 fill the
    // right half.
    Canvas c(16, 16);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint32_t white = 0xFFFFFFFFu;
    c.Strip({c.At(0, 16, 0.5f, white),
             {nan, 0, 0.5f, white},
             c.At(8, 16, 0.5f, white),
             c.At(8, 0, 0.5f, white),
             c.At(16, 16, 0.5f, white),
             c.At(16, 0, 0.5f, white)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(c.Pixel(x, y), x >= 8 ? white : raster_test::kBackground) << x << ", " << y;
}

}  // namespace
