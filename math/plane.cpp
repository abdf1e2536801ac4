// Portable plane operations. Intermediates are kept in double and every stored component
// is rounded once to single precision. PlaneFromPoints normalises through the public
// Vec3Normalize, so it follows whatever set is selected.
#include <cmath>

#include "impl.h"

namespace {

constexpr double kSmallestNormal = 0x1p-126;  // 1.1754944e-38

float F(double v) { return static_cast<float>(v); }

}  // namespace

Plane* PlaneNormalize_Portable(Plane* out, const Plane* p) {
    const double a = p->a, b = p->b, c = p->c, d = p->d;
    const float l = F(a * a + b * b + c * c);
    if (NearlyEqual(l, 1.0f)) {
        if (out != p) *out = *p;
    } else if (l > kSmallestNormal) {
        const double r = 1.0 / std::sqrt(double(l));
        *out = Plane{F(a * r), F(b * r), F(c * r), F(d * r)};
    } else {  // also a NaN length
        *out = Plane{0.0f, 0.0f, 0.0f, 0.0f};
    }
    return out;
}

Vec3* PlaneIntersectLine_Portable(Vec3* out, const Plane* p, const Vec3* v1, const Vec3* v2) {
    const double a = p->a, b = p->b, c = p->c, d = p->d;
    const Vec3 p1 = *v1, p2 = *v2;  // out may be v1 or v2
    const double e1 = a * p1.x + b * p1.y + c * p1.z;
    const double e2 = a * p2.x + b * p2.y + c * p2.z;
    const double den = e1 - e2;
    if (den == 0.0) return nullptr;  // parallel to the plane, or lying in it
    const float t = F((e1 + d) / den);
    if (!std::isfinite(t)) return nullptr;  // overflowing or NaN parameter
    const Vec3 hit = {F((double(p2.x) - p1.x) * t + p1.x), F((double(p2.y) - p1.y) * t + p1.y),
                      F((double(p2.z) - p1.z) * t + p1.z)};
    // A finite t can still put the point beyond the float range when the line is nearly
    // parallel: that is a failure too, not an infinite point returned as a success.
    if (!std::isfinite(hit.x) || !std::isfinite(hit.y) || !std::isfinite(hit.z)) return nullptr;
    *out = hit;
    return out;
}

Plane* PlaneFromPointNormal_Portable(Plane* out, const Vec3* point, const Vec3* normal) {
    const Vec3 q = *point, n = *normal;
    const double d = -(double(q.x) * n.x + double(q.y) * n.y + double(q.z) * n.z);
    *out = Plane{n.x, n.y, n.z, F(d)};
    return out;
}

Plane* PlaneFromPoints_Portable(Plane* out, const Vec3* v1, const Vec3* v2, const Vec3* v3) {
    // The points are read before anything is written.
    const Vec3 p1 = *v1, p2 = *v2, p3 = *v3;
    const double ux = double(p1.x) - p2.x, uy = double(p1.y) - p2.y, uz = double(p1.z) - p2.z;
    const double wx = double(p1.x) - p3.x, wy = double(p1.y) - p3.y, wz = double(p1.z) - p3.z;
    Vec3 n = {F(uy * wz - uz * wy), F(uz * wx - ux * wz), F(ux * wy - uy * wx)};
    Vec3Normalize(&n, &n);
    const double d = -(double(n.x) * p1.x + double(n.y) * p1.y + double(n.z) * p1.z);
    *out = Plane{n.x, n.y, n.z, F(d)};
    return out;
}

Plane* PlaneTransform_Portable(Plane* out, const Plane* p, const Mat4* m) {
    const double a = p->a, b = p->b, c = p->c, d = p->d;
    *out = Plane{F(a * m->_11 + b * m->_21 + c * m->_31 + d * m->_41),
                 F(a * m->_12 + b * m->_22 + c * m->_32 + d * m->_42),
                 F(a * m->_13 + b * m->_23 + c * m->_33 + d * m->_43),
                 F(a * m->_14 + b * m->_24 + c * m->_34 + d * m->_44)};
    return out;
}
