// The demo's scene worked out again from its description, in double precision, as an oracle
// for the application's own chain from the clock to the pixels: the twelve boxes in slot
// order, the 18 corners and colours of a box, its three strips, and the world, view and
// projection matrices at a clock reading. Nothing here comes from the application: a fault
// in its blocks, its transforms or the math library underneath shows as a difference.
#pragma once

#include <cmath>
#include <cstdint>

namespace scene_oracle {

// Row by row, for row vectors (v' = v M), translation in the fourth row; the memory order is
// that of the demo's matrices, and a column-major GL array of the same matrix's transpose.
struct Matrix {
    double m[4][4];
};

struct Vertex {
    double x, y, z;
    uint32_t argb;
};

struct Box {
    double width, height, depth;  // along x, y, z
    double x, y, z;               // centre
};

// The twelve boxes in slot order, which is drawing order: the first glyph (x from -30 to -10,
// 10 deep about z = 0), the second (x from -7.5 to 7.5, 5 deep about z = 10) with its
// middle block last, and the third (x from 10 to 30, 5 deep about z = 10).
inline constexpr Box kBoxes[12] = {
    {20, 10, 10, -20, -15, 0}, {5, 20, 10, -27.5, 0, 0}, {20, 10, 10, -20, 15, 0},
    {5, 25, 5, -5, 0, 10},     {5, 25, 5, 5, 0, 10},     {5, 5, 5, 0, 10, 10},
    {20, 5, 5, 20, 10, 10},    {20, 5, 5, 20, 0, 10},    {20, 5, 5, 20, -10, 10},
    {5, 5, 5, 12.5, 5, 10},    {5, 5, 5, 27.5, -5, 10},  {5, 5, 5, 0, 0, 10},
};

// A corner of a box: -1 for left, bottom, near; +1 for right, top, far.
struct Corner {
    int x, y, z;
    uint32_t argb;
};

// The 18 vertices of a box in buffer order: the top, the four sides (near, right, far,
// left) and the bottom, two triangles a face.
inline constexpr Corner kCorners[18] = {
    {-1, +1, -1, 0xFF0000FFu}, {-1, +1, +1, 0xFF0000FFu}, {+1, +1, -1, 0xFF000037u},
    {+1, +1, +1, 0xFF0000FAu}, {-1, -1, -1, 0xFFFF0000u}, {-1, +1, -1, 0xFFFF0000u},
    {+1, -1, -1, 0xFF370000u}, {+1, +1, -1, 0xFFFF0000u}, {+1, -1, +1, 0xFF0000FFu},
    {+1, +1, +1, 0xFF0000FFu}, {-1, -1, +1, 0xFF140000u}, {-1, +1, +1, 0xFFFF0000u},
    {-1, -1, -1, 0xFFFF0000u}, {-1, +1, -1, 0xFFFF0000u}, {+1, -1, -1, 0xFF0000FFu},
    {+1, -1, +1, 0xFF0000FFu}, {-1, -1, -1, 0xFF000019u}, {-1, -1, +1, 0xFF000019u},
};

inline Vertex BoxVertex(const Box& b, int index) {
    const Corner& c = kCorners[index];
    return {b.x + c.x * b.width / 2, b.y + c.y * b.height / 2, b.z + c.z * b.depth / 2, c.argb};
}

struct Strip {
    int first, triangles;
};
inline constexpr Strip kStrips[3] = {{0, 2}, {4, 8}, {14, 2}};

inline Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Rotation about axis (0 for X, 1 for Y, 2 for Z) by angle radians: with row vectors a
// positive angle turns +y toward +z, +z toward +x and +x toward +y respectively.
inline Matrix Rotation(int axis, double angle) {
    const int from = (axis + 1) % 3, to = (axis + 2) % 3;
    Matrix r = {};
    r.m[axis][axis] = r.m[3][3] = 1;
    r.m[from][from] = r.m[to][to] = std::cos(angle);
    r.m[from][to] = std::sin(angle);
    r.m[to][from] = -std::sin(angle);
    return r;
}

// The world at clock reading t (ms): turned about X, then Y, then Z, by the clock modulo
// 43366 ms times 1/600, 1/300 and 1/250 rad per ms (the rates as the demo gives them).
inline Matrix World(uint32_t t) {
    const double ms = double(t % 43366u);
    return Multiply(Multiply(Rotation(0, ms * 0.0016666667), Rotation(1, ms * 0.0033333334)),
                    Rotation(2, ms * 0.004));
}

struct Vec {
    double x, y, z;
};

inline Vec Cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec Unit(const Vec& v) {
    const double length = std::sqrt(Dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// Left-handed look-at: in view space the camera sits at the origin looking along +z, with
// +x to its right and +y up.
inline Matrix LookAtLeft(const Vec& eye, const Vec& at, const Vec& up) {
    const Vec z = Unit({at.x - eye.x, at.y - eye.y, at.z - eye.z});
    const Vec x = Unit(Cross(up, z));
    const Vec y = Cross(z, x);
    return {{{x.x, y.x, z.x, 0},
             {x.y, y.y, z.y, 0},
             {x.z, y.z, z.z, 0},
             {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}}};
}

// Left-handed perspective from a vertical field of view: depth 0 on the near plane and 1
// on the far one after the division by w = view-space z.
inline Matrix PerspectiveFovLeft(double fovy, double aspect, double zn, double zf) {
    const double yScale = 1 / std::tan(fovy / 2), q = zf / (zf - zn);
    return {{{yScale / aspect, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, q, 1}, {0, 0, -q * zn, 0}}};
}

// The camera at (0, 0, -100) looking at the origin, y up.
inline Matrix View() { return LookAtLeft({0, 0, -100}, {0, 0, 0}, {0, 1, 0}); }

// Field of view pi / 4, aspect 1 (square, although the screen is not), near 1, far 500.
inline Matrix Projection() { return PerspectiveFovLeft(std::acos(-1.0) / 4, 1, 1, 500); }

}  // namespace scene_oracle
