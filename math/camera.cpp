// The left-handed camera matrices: look-at view and perspective projection. Not dispatched;
// the look-at normalises through the table's Vec3Normalize.
#include <cmath>
#include <cstring>

#include "vantor_math.h"

namespace {

float F(double x) { return static_cast<float>(x); }

Vec3 Cross(const Vec3& a, const Vec3& b) {
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    return {F(ay * bz - az * by), F(az * bx - ax * bz), F(ax * by - ay * bx)};
}

// Summed in double, rounded once; the caller negates the float, so +0 becomes -0.0.
float Dot(const Vec3& a, const Vec3& b) {
    return F(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
             static_cast<double>(a.z) * b.z);
}

// A vector the normaliser has just written, read back as the sets store a Vec3: the (x, y)
// pair and z. A load that spans two stores (the compiler's pair (y, z), say) cannot take its
// value from them and waits until both have reached the cache, which stalls the whole
// look-at, a chain of two normalisations.
Vec3 Normalised(const Vec3* v) {
    float xy[2], z;
    std::memcpy(xy, v, sizeof xy);
    std::memcpy(&z, &v->z, sizeof z);
    return {xy[0], xy[1], z};
}

}  // namespace

extern "C" Mat4* Mat4LookAtLeft(Mat4* out, const Vec3* eye, const Vec3* at, const Vec3* up) {
    const Vec3 e = *eye, u = *up;
    Vec3 zs = {at->x - e.x, at->y - e.y, at->z - e.z};
    Vec3Normalize(&zs, &zs);
    const Vec3 z = Normalised(&zs);
    Vec3 xs = Cross(u, z);
    Vec3Normalize(&xs, &xs);
    const Vec3 x = Normalised(&xs);
    const Vec3 y = Cross(z, x);  // unit already, up to the normaliser's accuracy
    *out = {x.x, y.x, z.x, 0, x.y,        y.y,        z.y,        0,
            x.z, y.z, z.z, 0, -Dot(x, e), -Dot(y, e), -Dot(z, e), 1};
    return out;
}

extern "C" Mat4* Mat4PerspectiveFovLeft(Mat4* out, float fovy, float aspect, float zn, float zf) {
    const float h = fovy * 0.5f;
    const float s = F(std::sin(static_cast<double>(h)));
    const float c = F(std::cos(static_cast<double>(h)));
    const double yscale = static_cast<double>(c) / s;  // cot(fovy / 2)
    const double xscale = yscale / aspect;
    const double q = static_cast<double>(zf) / (static_cast<double>(zf) - zn);
    *out = {F(xscale), 0, 0, 0, 0, F(yscale), 0, 0, 0, 0, F(q), 1, 0, 0, F(-q * zn), 0};
    return out;
}
