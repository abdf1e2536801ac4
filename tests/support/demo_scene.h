// The demo's scene rebuilt from its tables, with no part of the application: the twelve
// blocks' vertices and strips and the frame's three matrices at a clock reading. Used where
// the rasteriser is tested or measured on its own.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/device/raster/raster.h"

namespace demo_scene {

struct Box {
    float w, h, d, x, y, z;  // sizes and centre
};

// The twelve blocks in slot order.
inline constexpr Box kBoxes[12] = {
    {20, 10, 10, -20, -15, 0}, {5, 20, 10, -27.5f, 0, 0}, {20, 10, 10, -20, 15, 0},
    {5, 25, 5, -5, 0, 10},     {5, 25, 5, 5, 0, 10},      {5, 5, 5, 0, 10, 10},
    {20, 5, 5, 20, 10, 10},    {20, 5, 5, 20, 0, 10},     {20, 5, 5, 20, -10, 10},
    {5, 5, 5, 12.5f, 5, 10},   {5, 5, 5, 27.5f, -5, 10},  {5, 5, 5, 0, 0, 10},
};

// The 18 vertices of a block, in buffer order.
inline void BlockVertices(const Box& b, raster::Vertex* v) {
    const float l = b.x - b.w * 0.5f, r = b.x + b.w * 0.5f;
    const float bo = b.y - b.h * 0.5f, t = b.y + b.h * 0.5f;
    const float n = b.z - b.d * 0.5f, f = b.z + b.d * 0.5f;
    const raster::Vertex table[18] = {
        {l, t, n, 0xFF0000FFu},  {l, t, f, 0xFF0000FFu},  {r, t, n, 0xFF000037u},
        {r, t, f, 0xFF0000FAu},  {l, bo, n, 0xFFFF0000u}, {l, t, n, 0xFFFF0000u},
        {r, bo, n, 0xFF370000u}, {r, t, n, 0xFFFF0000u},  {r, bo, f, 0xFF0000FFu},
        {r, t, f, 0xFF0000FFu},  {l, bo, f, 0xFF140000u}, {l, t, f, 0xFFFF0000u},
        {l, bo, n, 0xFFFF0000u}, {l, t, n, 0xFFFF0000u},  {r, bo, n, 0xFF0000FFu},
        {r, bo, f, 0xFF0000FFu}, {l, bo, n, 0xFF000019u}, {l, bo, f, 0xFF000019u},
    };
    std::memcpy(v, table, sizeof(table));
}

// The three strips of a block: first vertex and triangle count.
struct Strip {
    uint32_t first, triangles;
};
inline constexpr Strip kStrips[3] = {{0, 2}, {4, 8}, {14, 2}};

inline Mat4 Multiply(const Mat4& a, const Mat4& b) {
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
inline Mat4 World(uint32_t t) {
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

// Camera at (0, 0, -100) looking at the origin, y up.
inline Mat4 View() {
    Mat4 v = {};
    v._11 = v._22 = v._33 = v._44 = 1;
    v._43 = 100;
    return v;
}

// Left-handed perspective: field of view pi / 4, aspect 1, near 1, far 500.
inline Mat4 Projection() {
    const float h = 0.7853982f * 0.5f;
    const float ys = std::cos(h) / std::sin(h);
    const float q = 500.0f / (500.0f - 1.0f);
    Mat4 p = {};
    p._11 = ys, p._22 = ys, p._33 = q, p._34 = 1, p._43 = -q * 1.0f;
    return p;
}

}  // namespace demo_scene
