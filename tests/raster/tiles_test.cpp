// Tiled frames against the same calls made at once: clears and draws keep their order
// whatever is recorded, a frame with more triangles than are held at a time comes out whole,
// what is read out matches the surfaces, and frames read out into the same picture one after
// another each come out whole though only the tiles that changed are written.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "raster_test_support.h"

namespace {

using raster_test::Canvas;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// The calls of a frame, made either at once on a canvas or recorded on its tiles.
struct Calls {
    Canvas& canvas;
    raster::TiledTarget* tiles;  // null: at once
    void ClearColour(uint32_t argb) {
        if (tiles)
            tiles->ClearColour(argb);
        else
            raster::ClearColour(canvas.target.colour, argb);
    }
    void ClearDepth(float z) {
        if (tiles)
            tiles->ClearDepth(z);
        else
            raster::ClearDepth(canvas.target.depth, z);
    }
    void Strip(const std::vector<raster::Vertex>& v) {
        if (tiles)
            tiles->Draw(canvas.state, v.data(), 0, uint32_t(v.size() - 2));
        else
            canvas.Strip(v);
    }
    // A rectangle over [x0, x1) x [y0, y1) at depth z.
    void Rect(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
        const Canvas& c = canvas;
        Strip({c.At(x0, y1, z, colour), c.At(x0, y0, z, colour), c.At(x1, y1, z, colour),
               c.At(x1, y0, z, colour)});
    }
};

struct OrderCase {
    const char* name;
    uint32_t colourFormat, depthFormat;
    std::function<void(Calls&)> frame;
};

const OrderCase kOrderCases[] = {
    // A colour clear between two draws: the second is still tested against the first's depth.
    {"ColourClearKeepsEarlierDepth", raster::kX8R8G8B8, raster::kD32,
     [](Calls& c) {
         c.Rect(10, 10, 200, 100, 0.25f, kRed);
         c.ClearColour(kBlue);
         c.Rect(50, 20, 300, 90, 0.5f, kGreen);
     }},
    // A depth clear between two draws: the second is drawn over the first.
    {"DepthClearKeepsEarlierColour", raster::kR5G6B5, raster::kD16,
     [](Calls& c) {
         c.ClearColour(0xFF123456u);
         c.Rect(10, 10, 200, 100, 0.25f, kRed);
         c.ClearDepth(1.0f);
         c.Rect(50, 20, 300, 90, 0.5f, kGreen);
     }},
    // Two clears in a row, the last one wins; nothing drawn in most tiles.
    {"LastClearWins", raster::kR8G8B8, raster::kD24X8,
     [](Calls& c) {
         c.ClearColour(kRed);
         c.ClearDepth(0.0f);
         c.ClearColour(0xFF0A0B0Cu);
         c.ClearDepth(0.75f);
         c.Rect(100, 100, 110, 300, 0.5f, kGreen);
     }},
    // No depth surface: clears of depth are dropped, colour still drawn.
    {"NoDepthSurface", raster::kX1R5G5B5, 0,
     [](Calls& c) {
         c.ClearDepth(0.0f);
         c.ClearColour(kBlue);
         c.Rect(0, 0, 257, 129, 0.5f, kRed);
     }},
};

class TilesOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TilesOrderTest, RecordedFrameEqualsTheImmediateOne) {
    const OrderCase& p = GetParam();
    Canvas atOnce(320, 200, p.colourFormat, p.depthFormat);
    Canvas tiled(320, 200, p.colourFormat, p.depthFormat);
    raster::TiledTarget tiles;
    tiles.Bind(tiled.target, 64, 32);
    Calls immediate{atOnce, nullptr}, recorded{tiled, &tiles};
    p.frame(immediate);
    p.frame(recorded);
    std::vector<uint32_t> picture(320 * 200);
    tiles.Resolve(picture.data());
    int differ = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) differ += picture[size_t(y * 320 + x)] != atOnce.Pixel(x, y);
    EXPECT_EQ(differ, 0);
    tiles.Finish();
    EXPECT_TRUE(atOnce.colour == tiled.colour);
    EXPECT_TRUE(atOnce.depth == tiled.depth);
}

INSTANTIATE_TEST_SUITE_P(Raster, TilesOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A depth surface smaller than the colour surface, with tiles on both sides of its edges,
// resolved by helpers drawing tiles in their own memory: nothing is written past the depth
// surface's edges, and the frame is the one drawn at once.
TEST(Tiles, SmallerDepthSurfaceOnHelpers) {
    Canvas atOnce(320, 200, raster::kX8R8G8B8, raster::kD32);
    Canvas tiled(320, 200, raster::kX8R8G8B8, raster::kD32);
    for (Canvas* c : {&atOnce, &tiled}) c->target.depth.width = 200, c->target.depth.height = 120;
    raster::SetHelperThreads(2);
    raster::SetHelperTrials(true);
    raster::TiledTarget tiles;
    tiles.Bind(tiled.target, 64, 32);
    Calls immediate{atOnce, nullptr}, recorded{tiled, &tiles};
    for (Calls* c : {&immediate, &recorded}) {
        c->ClearColour(kBlue);
        c->ClearDepth(0.75f);
        c->Rect(10, 10, 300, 190, 0.5f, kRed);
        c->Rect(150, 50, 250, 150, 0.25f, kGreen);
    }
    tiles.Finish();
    raster::SetHelperTrials(false);
    raster::SetHelperThreads(-1);
    EXPECT_TRUE(atOnce.colour == tiled.colour);
    EXPECT_TRUE(atOnce.depth == tiled.depth);
}

// Strips of thousands of thin triangles, overlapping at varying depths: more triangles, or
// more (tile, triangle) pairs, than a frame holds at a time. The frame is resolved in parts
// on the way and still comes out whole.
TEST(Tiles, LongStripsComeOutWhole) {
    struct Case {
        const char* what;
        float top, bottom;
    };
    const Case cases[] = {
        {"tall triangles: many tiles each", 4.0f, 120.0f},
        {"short triangles: one row of tiles each", 4.0f, 10.0f},
    };
    for (const Case& k : cases) {
        std::vector<raster::Vertex> strip;
        Canvas atOnce(256, 128, raster::kX8R8G8B8, raster::kD24X8);
        for (int i = 0; i < 6002; ++i) {
            const float x = float((i * 37) % 251) + 0.5f, y = (i & 1) ? k.bottom : k.top;
            const float z = float((i * 13) % 97) / 97.0f;
            strip.push_back(atOnce.At(x, y, z, 0xFF000000u | uint32_t(i * 2654435761u >> 8)));
        }
        atOnce.Strip(strip);
        Canvas tiled(256, 128, raster::kX8R8G8B8, raster::kD24X8);
        raster::TiledTarget tiles;
        tiles.Bind(tiled.target, 64, 16);
        tiles.Draw(tiled.state, strip.data(), 0, uint32_t(strip.size() - 2));
        tiles.Finish();
        EXPECT_TRUE(atOnce.colour == tiled.colour) << k.what;
        EXPECT_TRUE(atOnce.depth == tiled.depth) << k.what;
    }
}

// Frames one after another, each read out into the same picture told that it still holds the
// last one, or presented in place (the colour surface is the picture): tiles drawn into before
// and cleared now, drawn into again in other columns (after a clear or not), depth cleared
// where nearer rectangles were, a new clear colour, tiles unchanged, and a picture not kept
// (overwritten in between; in place, written into after Finish) all come out as the immediate calls
// draw them.
TEST(Tiles, FramesIntoTheSamePictureComeOutWhole) {
    struct Frame {
        const char* what;
        bool kept;  // the picture still holds the last frame
        std::function<void(Calls&)> calls;
    };
    const Frame frames[] = {
        {"first frame", false,
         [](Calls& c) { c.ClearColour(kRed), c.Rect(10, 10, 90, 60, 0.5f, kGreen); }},
        {"the rectangle moved", true,
         [](Calls& c) { c.ClearColour(kRed), c.Rect(150, 100, 250, 190, 0.5f, kGreen); }},
        {"same frame again", true,
         [](Calls& c) { c.ClearColour(kRed), c.Rect(150, 100, 250, 190, 0.5f, kGreen); }},
        {"the rectangle moved along its rows", true,
         [](Calls& c) { c.ClearColour(kRed), c.Rect(200, 100, 300, 190, 0.5f, kGreen); }},
        {"a farther rectangle over where the nearer ones were", true,
         [](Calls& c) { c.ClearColour(kRed), c.Rect(0, 0, 320, 200, 0.9f, kBlue); }},
        {"drawn over without a clear", true,
         [](Calls& c) { c.Rect(20, 100, 60, 190, 0.25f, kGreen); }},
        {"nothing drawn", true, [](Calls& c) { c.ClearColour(kRed); }},
        {"another clear colour", true, [](Calls& c) { c.ClearColour(kBlue); }},
        {"the picture was overwritten", false, [](Calls& c) { c.ClearColour(kBlue); }},
        {"drawn, then cleared whole", true,
         [](Calls& c) { c.Rect(0, 0, 320, 200, 0.5f, kGreen), c.ClearColour(kBlue); }},
    };
    for (const bool inPlace : {false, true}) {
        Canvas tiled(320, 200, raster::kX8R8G8B8, raster::kD32);
        raster::TiledTarget tiles;
        tiles.Bind(tiled.target, 64, 32);
        std::vector<uint32_t> picture(320 * 200);
        Canvas atOnce(320, 200, raster::kX8R8G8B8, raster::kD32);
        for (const Frame& f : frames) {
            Calls immediate{atOnce, nullptr}, recorded{tiled, &tiles};
            if (!f.kept && inPlace) {
                tiles.Finish();
                std::fill(tiled.colour.begin(), tiled.colour.end(), uint8_t(0x5A));
            }
            immediate.ClearDepth(1.0f), recorded.ClearDepth(1.0f);
            f.calls(immediate);
            f.calls(recorded);
            if (!f.kept) std::fill(picture.begin(), picture.end(), 0xDEADBEEFu);
            if (inPlace)
                tiles.Present();
            else
                tiles.Resolve(picture.data(), f.kept);
            int differ = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    differ += (inPlace ? tiled.Pixel(x, y) : picture[size_t(y * 320 + x)]) !=
                              atOnce.Pixel(x, y);
            EXPECT_EQ(differ, 0) << f.what << (inPlace ? ", in place" : ", read out");
        }
    }
}

}  // namespace
