// The depth test (less-or-equal) and depth writes in each depth format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "raster_test_support.h"

namespace {

using raster_test::Canvas;

struct DepthCase {
    const char* name;
    uint32_t format;
    uint32_t far;            // stored value of z = 1 (the clear value)
    uint32_t half, quarter;  // stored values of z = 0.5 and z = 0.25
    bool separatesClose;     // tells z = 0.5 from z = 0.500004
};

const DepthCase kDepth[] = {
    {"D16", raster::kD16, 0xFFFFu, 32768u, 16384u, false},
    {"D24X8", raster::kD24X8, 0x00FFFFFFu, 0x00800000u, 0x00400000u, true},
    {"D32", raster::kD32, 0xFFFFFFFFu, 0x80000000u, 0x40000000u, true},
};

class DepthTest : public ::testing::TestWithParam<DepthCase> {
  protected:
    // A rectangle over columns [x0, x1) and every row, at depth z.
    static void Rect(Canvas& c, float x0, float x1, float z, uint32_t colour) {
        c.Strip({c.At(x0, 16, z, colour), c.At(x0, 0, z, colour), c.At(x1, 16, z, colour),
                 c.At(x1, 0, z, colour)});
    }
};

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

TEST_P(DepthTest, ClearStoresTheFarValue) {
    Canvas c(16, 16, raster::kX8R8G8B8, GetParam().format);
    EXPECT_EQ(c.Depth(3, 5), GetParam().far);
    raster::ClearDepth(c.target.depth, 0.5f);
    EXPECT_EQ(c.Depth(15, 15), GetParam().half);
}

TEST_P(DepthTest, NearerTriangleWinsInEitherOrder) {
    for (int order = 0; order < 2; ++order) {
        Canvas c(16, 16, raster::kX8R8G8B8, GetParam().format);
        if (order == 0) {
            Rect(c, 0, 12, 0.5f, kRed);
            Rect(c, 4, 16, 0.25f, kBlue);
        } else {
            Rect(c, 4, 16, 0.25f, kBlue);
            Rect(c, 0, 12, 0.5f, kRed);
        }
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(c.Pixel(x, 7), x < 4 ? kRed : kBlue) << "column " << x << ", order " << order;
            EXPECT_EQ(c.Depth(x, 7), x < 4 ? GetParam().half : GetParam().quarter) << x;
        }
    }
}

TEST_P(DepthTest, EqualDepthLetsTheLaterDrawThrough) {
    Canvas c(16, 16, raster::kX8R8G8B8, GetParam().format);
    Rect(c, 0, 16, 0.5f, kRed);
    Rect(c, 0, 16, 0.5f, kBlue);
    EXPECT_EQ(c.Pixel(9, 9), kBlue);
}

TEST_P(DepthTest, CloseDepthsResolveAsFarAsTheFormatAllows) {
    // The farther rectangle comes second: it shows only where the format stores both depths
    // as the same value.
    Canvas c(16, 16, raster::kX8R8G8B8, GetParam().format);
    Rect(c, 0, 16, 0.5f, kRed);
    Rect(c, 0, 16, 0.500004f, kBlue);
    EXPECT_EQ(c.Pixel(9, 9), GetParam().separatesClose ? kRed : kBlue);
}

TEST_P(DepthTest, DepthIsInterpolatedAcrossTheTriangle) {
    // z = x / 16 with w = 1: z / w is affine on the screen.
    Canvas c(16, 16, raster::kX8R8G8B8, GetParam().format);
    c.Strip({c.At(0, 16, 0, kBlue), c.At(0, 0, 0, kBlue), c.At(16, 16, 1, kBlue),
             c.At(16, 0, 1, kBlue)});
    for (int x = 0; x < 16; ++x) {
        const double stored = std::floor(x / 16.0 * double(GetParam().far) + 0.5);
        EXPECT_NEAR(double(c.Depth(x, 3)), stored, 1.0) << "column " << x;
    }
    EXPECT_EQ(c.Depth(4, 3), GetParam().quarter);
    EXPECT_EQ(c.Depth(8, 3), GetParam().half);
}

TEST_P(DepthTest, DisabledDepthNeitherTestsNorWrites) {
    Canvas c(16, 16, raster::kX8R8G8B8, GetParam().format);
    c.state.zEnable = false;
    Rect(c, 0, 16, 0.25f, kBlue);
    Rect(c, 0, 16, 0.5f, kRed);
    EXPECT_EQ(c.Pixel(9, 9), kRed);
    EXPECT_EQ(c.Depth(9, 9), GetParam().far);
}

INSTANTIATE_TEST_SUITE_P(Raster, DepthTest, ::testing::ValuesIn(kDepth),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Depth, SmallerDepthSurfaceLimitsTheDraw) {
    // A depth surface smaller than the colour surface: pixels without depth are not drawn.
    Canvas c(16, 16, raster::kX8R8G8B8, raster::kD16);
    c.target.depth.width = 8;
    c.target.depth.height = 4;
    c.Strip({c.At(0, 16, 0.5f, kRed), c.At(0, 0, 0.5f, kRed), c.At(16, 16, 0.5f, kRed),
             c.At(16, 0, 0.5f, kRed)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(c.Pixel(x, y), x < 8 && y < 4 ? kRed : raster_test::kBackground)
                << x << ", " << y;
}

}  // namespace
