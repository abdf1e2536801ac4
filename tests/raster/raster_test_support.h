// A small render target in memory and helpers to place vertices directly in pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/raster/raster.h"

namespace raster_test {

constexpr uint32_t kBackground = 0xFF000000u;

inline Mat4 Identity() {
    Mat4 m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Colour and (optional) depth surfaces of one size; rows are padded by a few bytes so that
// pitch and width are never confused.
struct Canvas {
    Canvas(int w, int h, uint32_t colourFormat = raster::kX8R8G8B8, uint32_t depthFormat = 0)
        : width(w), height(h) {
        const int cb = int(raster::BytesPerPixel(colourFormat));
        colour.assign(size_t(h) * size_t(w * cb + 8), 0xAB);
        target.colour = {colour.data(), w, h, w * cb + 8, colourFormat};
        if (depthFormat) {
            const int db = int(raster::BytesPerPixel(depthFormat));
            depth.assign(size_t(h) * size_t(w * db + 8), 0xAB);
            target.depth = {depth.data(), w, h, w * db + 8, depthFormat};
            raster::ClearDepth(target.depth, 1.0f);
        }
        raster::ClearColour(target.colour, kBackground);
        state.world = state.view = state.projection = Identity();
        state.cullMode = 1;
    }

    // A vertex at screen position (sx, sy) in pixels with clip w = 1. Sizes are powers of
    // two in the tests, so the round trip through clip space is exact.
    raster::Vertex At(float sx, float sy, float z, uint32_t argb) const {
        return {2.0f * sx / float(width) - 1.0f, 1.0f - 2.0f * sy / float(height), z, argb};
    }

    void Strip(const std::vector<raster::Vertex>& v) {
        raster::DrawTriangleStrip(target, state, v.data(), 0, uint32_t(v.size() - 2));
    }

    uint32_t Pixel(int x, int y) const { return raster::ReadPixel(target.colour, x, y); }

    // The stored depth word of pixel (x, y).
    uint32_t Depth(int x, int y) const {
        const uint8_t* p = target.depth.pixels + size_t(y) * size_t(target.depth.pitch) +
                           size_t(x) * raster::BytesPerPixel(target.depth.format);
        uint32_t v = 0;
        for (uint32_t i = 0; i < raster::BytesPerPixel(target.depth.format); ++i)
            v |= uint32_t(p[i]) << (8 * i);
        return v;
    }

    // Pixels that differ from the background, row by row.
    std::vector<bool> Covered() const {
        std::vector<bool> m(size_t(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) m[size_t(y * width + x)] = Pixel(x, y) != kBackground;
        return m;
    }

    int width, height;
    std::vector<uint8_t> colour, depth;
    raster::Target target;
    raster::DrawState state;
};

}  // namespace raster_test
