// Pixel formats: sizes, what clearing and drawing store in each back-buffer format, what
// reading back returns, and the edges of clearing and reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "raster_test_support.h"

namespace {

using raster_test::Canvas;

TEST(Formats, BytesPerPixel) {
    const struct {
        uint32_t format, bytes;
    } kCases[] = {{raster::kX8R8G8B8, 4},
                  {raster::kA8R8G8B8, 4},
                  {raster::kR8G8B8, 3},
                  {raster::kR5G6B5, 2},
                  {raster::kX1R5G5B5, 2},
                  {raster::kX4R4G4B4, 2},
                  {raster::kD32, 4},
                  {raster::kD24X8, 4},
                  {raster::kD16, 2},
                  {0, 0},
                  {25, 0},
                  {999, 0}};
    for (const auto& c : kCases) EXPECT_EQ(raster::BytesPerPixel(c.format), c.bytes) << c.format;
}

struct ColourCase {
    const char* name;
    uint32_t format;
    // 0xFF336699 drawn and 0xFFFF7F01 cleared: the stored words and what reads back. Each
    // channel narrows to the nearest level and widens again by repeating its top bits.
    uint32_t drawnStored, drawnRead, clearedStored, clearedRead;
};

const ColourCase kColour[] = {
    {"X8R8G8B8", raster::kX8R8G8B8, 0xFF336699u, 0xFF336699u, 0xFFFF7F01u, 0xFFFF7F01u},
    {"A8R8G8B8", raster::kA8R8G8B8, 0xFF336699u, 0xFF336699u, 0xFFFF7F01u, 0xFFFF7F01u},
    {"R8G8B8", raster::kR8G8B8, 0x336699u, 0xFF336699u, 0xFF7F01u, 0xFFFF7F01u},
    // r 51 -> 6 -> 49, g 102 -> 25 -> 101, b 153 -> 19 -> 156; 255 -> 31, 127 -> 31 -> 125,
    // 1 -> 0.
    {"R5G6B5", raster::kR5G6B5, 0x3333u, 0xFF31659Cu, 0xFBE0u, 0xFFFF7D00u},
    // g 102 -> 12 -> 99 and 127 -> 15 -> 123; the X bit is set.
    {"X1R5G5B5", raster::kX1R5G5B5, 0x9993u, 0xFF31639Cu, 0xFDE0u, 0xFFFF7B00u},
    // Multiples of 17 survive four bits; 127 -> 7 -> 119.
    {"X4R4G4B4", raster::kX4R4G4B4, 0xF369u, 0xFF336699u, 0xFF70u, 0xFFFF7700u},
};

class ColourFormatTest : public ::testing::TestWithParam<ColourCase> {};

uint32_t Stored(const Canvas& c, int x, int y) {
    const uint32_t bpp = raster::BytesPerPixel(c.target.colour.format);
    uint32_t v = 0;
    std::memcpy(&v, c.target.colour.pixels + size_t(y) * size_t(c.target.colour.pitch) + x * bpp,
                bpp);
    return v;
}

TEST_P(ColourFormatTest, StoresAndReadsBackInItsOwnFormat) {
    const ColourCase& f = GetParam();
    Canvas c(16, 16, f.format);
    raster::ClearColour(c.target.colour, 0xFFFF7F01u);
    const uint32_t drawn = 0xFF336699u;
    c.Strip({c.At(0, 16, 0.5f, drawn), c.At(0, 0, 0.5f, drawn), c.At(8, 16, 0.5f, drawn),
             c.At(8, 0, 0.5f, drawn)});
    EXPECT_EQ(Stored(c, 7, 15), f.drawnStored);
    EXPECT_EQ(c.Pixel(7, 15), f.drawnRead);
    EXPECT_EQ(Stored(c, 8, 0), f.clearedStored);
    EXPECT_EQ(c.Pixel(8, 0), f.clearedRead);
}

TEST_P(ColourFormatTest, ClearLeavesRowPaddingAlone) {
    Canvas c(5, 3, GetParam().format);
    const int row = 5 * int(raster::BytesPerPixel(GetParam().format));
    for (int y = 0; y < 3; ++y)
        for (int i = row; i < c.target.colour.pitch; ++i)
            EXPECT_EQ(c.colour[size_t(y * c.target.colour.pitch + i)], 0xAB) << y << ", " << i;
}

TEST_P(ColourFormatTest, ReadPixelsMatchesReadPixel) {
    // An odd width, padded rows and a colour ramp: every pixel of the copy, and not a word
    // past its end, is what ReadPixel gives.
    Canvas c(37, 23, GetParam().format);
    c.Strip({c.At(0, 0, 0.5f, 0xFF0000FFu), c.At(37, 0, 0.5f, 0xFFFF8000u),
             c.At(0, 23, 0.5f, 0xFF00FF40u), c.At(37, 23, 0.5f, 0xFF808080u)});
    std::vector<uint32_t> all(37 * 23 + 1, 0x12345678u);
    raster::ReadPixels(c.target.colour, all.data());
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            EXPECT_EQ(all[size_t(y * 37 + x)], c.Pixel(x, y)) << x << ", " << y;
    EXPECT_EQ(all.back(), 0x12345678u);
}

INSTANTIATE_TEST_SUITE_P(Raster, ColourFormatTest, ::testing::ValuesIn(kColour),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Formats, ClearDepthClampsToTheRange) {
    Canvas c(4, 4, raster::kX8R8G8B8, raster::kD16);
    const struct {
        float z;
        uint32_t stored;
    } kCases[] = {{0.0f, 0u},      {1.0f, 0xFFFFu}, {-1.0f, 0u},
                  {2.0f, 0xFFFFu}, {0.25f, 16384u}, {std::numeric_limits<float>::quiet_NaN(), 0u}};
    for (const auto& k : kCases) {
        raster::ClearDepth(c.target.depth, k.z);
        uint16_t v;
        std::memcpy(&v, c.target.depth.pixels + c.target.depth.pitch + 2, 2);
        EXPECT_EQ(v, k.stored) << k.z;
    }
}

TEST(Formats, ReadPixelOutsideTheSurfaceIsZero) {
    Canvas c(4, 4);
    EXPECT_EQ(c.Pixel(-1, 0), 0u);
    EXPECT_EQ(c.Pixel(0, -1), 0u);
    EXPECT_EQ(c.Pixel(4, 0), 0u);
    EXPECT_EQ(c.Pixel(0, 4), 0u);
    EXPECT_EQ(raster::ReadPixel(raster::Surface{}, 0, 0), 0u);
}

TEST(Formats, SurfacesOfTheWrongKindAreLeftAlone) {
    // A depth format given as colour and a colour format given as depth are not written.
    Canvas c(4, 4, raster::kX8R8G8B8, raster::kD32);
    raster::Surface depthAsColour = c.target.depth;
    raster::ClearColour(depthAsColour, 0xFF123456u);
    EXPECT_EQ(c.Depth(1, 1), 0xFFFFFFFFu);
    raster::Surface colourAsDepth = c.target.colour;
    raster::ClearDepth(colourAsDepth, 0.0f);
    EXPECT_EQ(c.Pixel(1, 1), raster_test::kBackground);
}

}  // namespace
