// The scan at eight lanes against the scan at four: the same bits in colour and depth for
// every 32-bit colour format and depth format, over spans of every length starting and ending
// at every column of a group, spans cut at the row's last column, random perspective
// triangles and depth tests that pass in part of a group; scanned whole or in tiles 8 and 16
// wide, and never touching a pixel outside the rect it is given nor the bytes past a row's
// end. And SelectScan takes the eight-lane routine exactly where the processor has AVX2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "math/dispatch.h"
#include "platform/device/raster/pipeline.h"
#include "platform/device/raster/pixel.h"
#include "system/cpu.h"

namespace {

// A vertex by its screen position in pixels, z / w, w and ARGB colour.
struct ScreenVertex {
    float x, y, z, w;
    uint32_t argb;
};
struct ScreenTriangle {
    ScreenVertex v[3];
};

raster::ClipVertex ToClip(const ScreenVertex& s, int width, int height) {
    raster::ClipVertex c;
    c.x = (2.0f * s.x / float(width) - 1.0f) * s.w;
    c.y = (1.0f - 2.0f * s.y / float(height)) * s.w;
    c.z = s.z * s.w;
    c.w = s.w;
    for (int i = 0; i < 4; ++i) c.c[i] = float((s.argb >> (8 * i)) & 0xFF);
    return c;
}

// Colour and depth surfaces whose every byte, row padding included, starts out random: the
// depth words (with D24X8's X byte) make depth tests pass in part of a group.
struct Surfaces {
    Surfaces(int w, int h, uint32_t colourFormat, uint32_t depthFormat, uint32_t seed) {
        std::mt19937 random(seed);
        const auto fill = [&](std::vector<uint8_t>& bytes, raster::Surface& s, uint32_t format) {
            const int pitch = w * int(raster::BytesPerPixel(format)) + 12;
            bytes.resize(size_t(pitch) * size_t(h));
            for (uint8_t& b : bytes) b = uint8_t(random());
            s = {bytes.data(), w, h, pitch, format};
        };
        fill(colour, target.colour, colourFormat);
        if (depthFormat) fill(depth, target.depth, depthFormat);
    }
    std::vector<uint8_t> colour, depth;
    raster::Target target;
};

// Where two surfaces first differ, or "" when they hold the same bytes.
std::string FirstDifference(const char* what, const std::vector<uint8_t>& a,
                            const std::vector<uint8_t>& b, const raster::Surface& s) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            char text[160];
            const int bytes = int(raster::BytesPerPixel(s.format));
            const int y = int(i / size_t(s.pitch)), offset = int(i % size_t(s.pitch));
            std::snprintf(text, sizeof text, "%s differs at column %d (byte %d) of row %d%s", what,
                          offset / bytes, offset % bytes, y,
                          offset >= s.width * bytes ? ", past the row's end" : "");
            return text;
        }
    return "";
}

// The set-up triangles for surfaces of w x h pixels (culling none).
std::vector<raster::Triangle> Prepare(const std::vector<ScreenTriangle>& list, int w, int h) {
    const raster::Viewport vp = {double(w), double(h), w, h, 1};
    std::vector<raster::Triangle> out;
    for (const ScreenTriangle& s : list) {
        raster::Triangle t;
        if (raster::SetupTriangle(ToClip(s.v[0], w, h), ToClip(s.v[1], w, h), ToClip(s.v[2], w, h),
                                  vp, &t))
            out.push_back(t);
    }
    return out;
}

// Every triangle, in order, into every rect of tiles tileWidth x tileHeight (0: the whole
// surface as one rect, as a draw without tiles scans it).
void ScanAll(raster::ScanFunction scan, const std::vector<raster::Triangle>& triangles,
             const raster::Target& target, int tileWidth, int tileHeight) {
    const int w = target.colour.width, h = target.colour.height;
    if (tileWidth == 0) {
        const raster::ScanRect rect = {0, 0, raster::kMaxSurfaceSide, h, false};
        for (const raster::Triangle& t : triangles) scan(t, target, rect);
        return;
    }
    for (int y = 0; y < h; y += tileHeight)
        for (int x = 0; x < w; x += tileWidth) {
            const raster::ScanRect rect = {x, y, std::min(x + tileWidth, w),
                                           std::min(y + tileHeight, h), true};
            for (const raster::Triangle& t : triangles) scan(t, target, rect);
        }
}

uint32_t RandomColour(std::mt19937& random) { return uint32_t(random()); }
float Uniform(std::mt19937& random, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
}

// Right triangles whose first row is the span [s, s + n - 1] for s in 0..15 and n in 1..17,
// one keeping its start column over the rows below and one its end, at random depths over
// each other.
std::vector<ScreenTriangle> SpansAtEveryColumn(int w, int h, std::mt19937& random) {
    std::vector<ScreenTriangle> out;
    for (int s = 0; s < 16 && s < w; ++s)
        for (int n = 1; n <= 17; ++n) {
            const float left = float(s) - 0.5f, right = float(s + n) - 0.5f;
            const float top = float((s * 17 + n) % (h - 4)), bottom = top + float(n % 5) + 1.0f;
            const float z = Uniform(random, 0.0f, 1.0f);
            const ScreenVertex a = {left, top, z, 1.0f, RandomColour(random)};
            const ScreenVertex b = {right, top, z, 1.0f, RandomColour(random)};
            out.push_back({a, b, {left, bottom, z, 1.0f, RandomColour(random)}});
            out.push_back({a, b, {right, bottom, z, 1.0f, RandomColour(random)}});
        }
    return out;
}

// Spans of 1..17 pixels up to the row's last column, and triangles running past it.
std::vector<ScreenTriangle> SpansAtTheRowsEnd(int w, int h, std::mt19937& random) {
    std::vector<ScreenTriangle> out;
    for (int n = 1; n <= 17 && n <= w; ++n) {
        const float left = float(w - n) - 0.5f, top = float(n % (h - 3));
        const float z = Uniform(random, 0.0f, 1.0f);
        out.push_back({{{left, top, z, 1.0f, RandomColour(random)},
                        {float(w) + 6.0f, top, z, 1.0f, RandomColour(random)},
                        {left, top + 2.5f, z, 1.0f, RandomColour(random)}}});
    }
    return out;
}

// Triangles anywhere on and around the surface, under perspective (w from 0.5 to 4) and with
// depths beyond [0, 1] that the scan clamps.
std::vector<ScreenTriangle> RandomTriangles(int w, int h, std::mt19937& random) {
    std::vector<ScreenTriangle> out;
    for (int i = 0; i < 200; ++i) {
        ScreenTriangle t;
        for (ScreenVertex& v : t.v)
            v = {Uniform(random, -12.0f, float(w) + 12.0f),
                 Uniform(random, -12.0f, float(h) + 12.0f), Uniform(random, -0.25f, 1.25f),
                 Uniform(random, 0.5f, 4.0f), RandomColour(random)};
        out.push_back(t);
    }
    return out;
}

// Triangles of a few pixels and slivers, and a surface-wide pair whose depth plane crosses
// the stored depths.
std::vector<ScreenTriangle> SmallAndWhole(int w, int h, std::mt19937& random) {
    std::vector<ScreenTriangle> out;
    for (int i = 0; i < 150; ++i) {
        const float x = Uniform(random, -2.0f, float(w) + 2.0f);
        const float y = Uniform(random, -2.0f, float(h) + 2.0f);
        const float size = i % 2 ? 3.0f : 40.0f;
        ScreenTriangle t;
        t.v[0] = {x, y, Uniform(random, 0.0f, 1.0f), 1.0f, RandomColour(random)};
        t.v[1] = {x + Uniform(random, -size, size), y + Uniform(random, -2.0f, 2.0f),
                  Uniform(random, 0.0f, 1.0f), 1.0f, RandomColour(random)};
        t.v[2] = {x + Uniform(random, -3.0f, 3.0f), y + Uniform(random, -size, size),
                  Uniform(random, 0.0f, 1.0f), 1.0f, RandomColour(random)};
        out.push_back(t);
    }
    const float r = float(w) + 1.0f, b = float(h) + 1.0f;
    out.push_back({{{-1, -1, 0.0f, 1, 0xFF204060u},
                    {r, -1, 1.0f, 2, 0x80A0C0E0u},
                    {-1, b, 0.5f, 1, 0x10FF8000u}}});
    out.push_back({{{r, -1, 1.0f, 2, 0x80A0C0E0u},
                    {r, b, 0.25f, 1, 0xFF0000FFu},
                    {-1, b, 0.5f, 1, 0x10FF8000u}}});
    return out;
}

struct SceneCase {
    const char* name;
    std::function<std::vector<ScreenTriangle>(int w, int h, std::mt19937& random)> make;
};
const SceneCase kScenes[] = {
    {"SpansAtEveryColumn", SpansAtEveryColumn},
    {"SpansAtTheRowsEnd", SpansAtTheRowsEnd},
    {"RandomTriangles", RandomTriangles},
    {"SmallAndWhole", SmallAndWhole},
};

constexpr uint32_t kColourFormats[] = {raster::kX8R8G8B8, raster::kA8R8G8B8};
constexpr uint32_t kDepthFormats[] = {0, raster::kD16, raster::kD24X8, raster::kD32};
// Widths whose last column falls at every place in a group of eight, and one of whole groups.
constexpr int kWidths[] = {33, 34, 35, 36, 37, 38, 39, 40, 64};
constexpr int kHeight = 40;
// Whole rows, and tiles 8 and 16 wide.
constexpr int kTileWidths[] = {0, 8, 16};

class ScanWidthTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(ScanWidthTest, EightLanesDrawTheBitsOfFour) {
    const SceneCase& scene = GetParam();
    if (!raster::SelectScanOfWidth(raster::kX8R8G8B8, 0, 8))
        GTEST_SKIP() << "no eight-lane scan in this build or on this processor";
    uint32_t seed = 1;
    for (const int w : kWidths) {
        std::mt19937 random(seed);
        const std::vector<raster::Triangle> triangles =
            Prepare(scene.make(w, kHeight, random), w, kHeight);
        for (const uint32_t colourFormat : kColourFormats)
            for (const uint32_t depthFormat : kDepthFormats) {
                ++seed;
                const raster::ScanFunction four =
                    raster::SelectScanOfWidth(colourFormat, depthFormat, 4);
                const raster::ScanFunction eight =
                    raster::SelectScanOfWidth(colourFormat, depthFormat, 8);
                ASSERT_NE(eight, nullptr);
                ASSERT_NE(eight, four);
                // The reference: four lanes over whole rows.
                Surfaces expected(w, kHeight, colourFormat, depthFormat, seed);
                ScanAll(four, triangles, expected.target, 0, 0);
                for (const int tileWidth : kTileWidths)
                    for (const raster::ScanFunction scan : {four, eight}) {
                        SCOPED_TRACE(testing::Message()
                                     << "width " << w << ", colour format " << colourFormat
                                     << ", depth format " << depthFormat << ", tiles " << tileWidth
                                     << " wide, " << (scan == four ? 4 : 8) << " lanes");
                        Surfaces got(w, kHeight, colourFormat, depthFormat, seed);
                        ScanAll(scan, triangles, got.target, tileWidth, 8);
                        EXPECT_EQ(FirstDifference("colour", got.colour, expected.colour,
                                                  got.target.colour),
                                  "");
                        EXPECT_EQ(
                            FirstDifference("depth", got.depth, expected.depth, got.target.depth),
                            "");
                    }
            }
    }
}

// One tile at a time onto fresh surfaces: every byte outside the tile, and past the end of
// each row, keeps what it held.
TEST_P(ScanWidthTest, ScanStaysInsideItsTile) {
    const SceneCase& scene = GetParam();
    for (const int lanes : {4, 8}) {
        if (!raster::SelectScanOfWidth(raster::kX8R8G8B8, 0, lanes)) continue;
        for (const int w : {37, 64}) {
            std::mt19937 random(7);
            const std::vector<raster::Triangle> triangles =
                Prepare(scene.make(w, kHeight, random), w, kHeight);
            for (const uint32_t depthFormat : {raster::kD16, raster::kD32}) {
                const raster::ScanFunction scan =
                    raster::SelectScanOfWidth(raster::kA8R8G8B8, depthFormat, lanes);
                const Surfaces before(w, kHeight, raster::kA8R8G8B8, depthFormat, 99);
                int drawn = 0;  // bytes changed inside the tiles, over all of them
                for (const int tileWidth : {8, 16})
                    for (int x0 = 0; x0 < w; x0 += tileWidth) {
                        SCOPED_TRACE(testing::Message()
                                     << lanes << " lanes, width " << w << ", depth format "
                                     << depthFormat << ", tile at column " << x0 << ", "
                                     << tileWidth << " wide");
                        const int x1 = std::min(x0 + tileWidth, w);
                        Surfaces got(w, kHeight, raster::kA8R8G8B8, depthFormat, 99);
                        const raster::ScanRect rect = {x0, 4, x1, kHeight - 4, true};
                        for (const raster::Triangle& t : triangles) scan(t, got.target, rect);
                        int outside = 0;
                        for (int y = 0; y < kHeight; ++y)
                            for (const auto& [now, then, s] :
                                 {std::make_tuple(&got.colour, &before.colour, got.target.colour),
                                  std::make_tuple(&got.depth, &before.depth, got.target.depth)}) {
                                const int bytes = int(raster::BytesPerPixel(s.format));
                                for (int i = 0; i < s.pitch; ++i) {
                                    const size_t at = size_t(y) * size_t(s.pitch) + size_t(i);
                                    const bool mine = y >= rect.rowBegin && y < rect.rowEnd &&
                                                      i >= x0 * bytes && i < x1 * bytes;
                                    const bool changed = (*now)[at] != (*then)[at];
                                    outside += changed && !mine;
                                    drawn += changed && mine;
                                }
                            }
                        EXPECT_EQ(outside, 0);
                    }
                EXPECT_GT(drawn, 0);
            }
        }
    }
}

// A depth test that fails leaves the stored word as it was, D24X8's X byte included, also
// beside pixels of its group that pass and are written (with the X byte zero).
TEST(RasterScanWidth, FailedDepthTestsKeepTheirWords) {
    constexpr int w = 21, h = 3;
    const float r = float(w) + 1.0f, b = float(h) + 1.0f;
    const std::vector<raster::Triangle> triangles = Prepare({{{{-1, -1, 0.5f, 1, 0xFF336699u},
                                                               {r, -1, 0.5f, 1, 0xFF336699u},
                                                               {-1, b, 0.5f, 1, 0xFF336699u}}},
                                                             {{{r, -1, 0.5f, 1, 0xFF336699u},
                                                               {r, b, 0.5f, 1, 0xFF336699u},
                                                               {-1, b, 0.5f, 1, 0xFF336699u}}}},
                                                            w, h);
    const uint32_t half = raster::QuantiseDepth(raster::kD24X8, 0.5f);
    for (const int lanes : {4, 8}) {
        const raster::ScanFunction scan =
            raster::SelectScanOfWidth(raster::kX8R8G8B8, raster::kD24X8, lanes);
        if (!scan) continue;
        Surfaces s(w, h, raster::kX8R8G8B8, raster::kD24X8, 5);
        // Nearest in even columns (the test fails there), farthest in odd ones.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t word = x % 2 ? 0x5AFFFFFFu : 0x5A000000u;
                std::memcpy(&s.depth[size_t(y * s.target.depth.pitch + 4 * x)], &word, 4);
            }
        const std::vector<uint8_t> colourBefore = s.colour;
        ScanAll(scan, triangles, s.target, 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                SCOPED_TRACE(testing::Message() << lanes << " lanes, pixel " << x << ", " << y);
                uint32_t depth, colour, before;
                std::memcpy(&depth, &s.depth[size_t(y * s.target.depth.pitch + 4 * x)], 4);
                std::memcpy(&colour, &s.colour[size_t(y * s.target.colour.pitch + 4 * x)], 4);
                std::memcpy(&before, &colourBefore[size_t(y * s.target.colour.pitch + 4 * x)], 4);
                EXPECT_EQ(depth, x % 2 ? half : 0x5A000000u);
                EXPECT_EQ(colour, x % 2 ? 0xFF336699u : before);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Raster, ScanWidthTest, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// The stand-ins without AVX2 get four lanes; the host and the stand-ins with AVX2 get eight
// where this build and processor have them, for the 32-bit colour formats only. The registry
// switch that keeps the math library portable keeps the processor unasked: four lanes.
TEST(RasterScanWidth, SelectScanFollowsTheProcessor) {
    const std::string cpu = CpuProfileName();
    const bool oldProcessor = cpu == "pentium-mmx" || cpu == "pentium-iii" || cpu == "pentium-4" ||
                              cpu == "k6-2" || cpu == "athlon-xp" || ReadDisableMathSIMD() == 1;
    const bool eightHere = raster::SelectScanOfWidth(raster::kX8R8G8B8, 0, 8) != nullptr;
    for (const uint32_t colourFormat : {raster::kX8R8G8B8, raster::kA8R8G8B8, raster::kR8G8B8,
                                        raster::kR5G6B5, raster::kX1R5G5B5, raster::kX4R4G4B4})
        for (const uint32_t depthFormat : kDepthFormats) {
            SCOPED_TRACE(testing::Message() << "VANTOR_CPU " << cpu << ", colour format "
                                            << colourFormat << ", depth format " << depthFormat);
            const bool wideFormat =
                colourFormat == raster::kX8R8G8B8 || colourFormat == raster::kA8R8G8B8;
            const int lanes = wideFormat && eightHere && !oldProcessor ? 8 : 4;
            EXPECT_EQ(raster::SelectScan(colourFormat, depthFormat),
                      raster::SelectScanOfWidth(colourFormat, depthFormat, lanes));
            EXPECT_EQ(raster::SelectScanOfWidth(colourFormat, depthFormat, 8) != nullptr,
                      wideFormat && eightHere);
        }
}

}  // namespace
