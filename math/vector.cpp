// Portable vector operations. Intermediates are carried in double and each stored component
// is rounded once to single precision. Every operation loads all of its inputs into locals
// before it writes the output, so the output may be the same object as any input of its type.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "impl.h"

namespace {

// The components of a Vec2, Vec3 or Vec4 as an array (copied, so the output may alias).
template <typename V>
constexpr int kDim = sizeof(V) / sizeof(float);

template <typename V>
struct Comps {
    float c[kDim<V>];
};

template <typename V>
Comps<V> Load(const V* v) {
    Comps<V> r;
    std::memcpy(r.c, v, sizeof(V));
    return r;
}

template <typename V>
V* Store(V* out, const Comps<V>& r) {
    std::memcpy(out, r.c, sizeof(V));
    return out;
}

// out = w1 a + w2 b + w3 c + w4 d, component by component (Hermite and Catmull-Rom).
template <typename V>
V* Weighted4(V* out, const V* a, const V* b, const V* c, const V* d, double w1, double w2,
             double w3, double w4, double scale) {
    const Comps<V> A = Load(a), B = Load(b), C = Load(c), D = Load(d);
    Comps<V> r;
    for (int i = 0; i < kDim<V>; ++i)
        r.c[i] =
            static_cast<float>(scale * (w1 * A.c[i] + w2 * B.c[i] + w3 * C.c[i] + w4 * D.c[i]));
    return Store(out, r);
}

template <typename V>
V* Hermite(V* out, const V* p1, const V* t1, const V* p2, const V* t2, float s) {
    const double sd = s, s2 = sd * sd, s3 = sd * s2;
    return Weighted4(out, p1, t1, p2, t2, 2.0 * s3 - 3.0 * s2 + 1.0, s3 - 2.0 * s2 + sd,
                     3.0 * s2 - 2.0 * s3, s3 - s2, 1.0);
}

template <typename V>
V* CatmullRom(V* out, const V* v0, const V* v1, const V* v2, const V* v3, float s) {
    const double sd = s, s2 = sd * sd, s3 = sd * s2;
    // The factor 0.5 applies to the finished sum, so s = 0 and s = 1 give v1 and v2 exactly.
    return Weighted4(out, v0, v1, v2, v3, -s3 + 2.0 * s2 - sd, 3.0 * s3 - 5.0 * s2 + 2.0,
                     -3.0 * s3 + 4.0 * s2 + sd, s3 - s2, 0.5);
}

template <typename V>
V* Barycentric(V* out, const V* v1, const V* v2, const V* v3, float f, float g) {
    const Comps<V> A = Load(v1), B = Load(v2), C = Load(v3);
    Comps<V> r;
    for (int i = 0; i < kDim<V>; ++i) {
        const double a = A.c[i];
        r.c[i] = static_cast<float>(a + double(f) * (B.c[i] - a) + double(g) * (C.c[i] - a));
    }
    return Store(out, r);
}

// Row vector (v, 0..., homogeneous) x m; row 4 is added when homogeneous is 1 and left out
// when it is 0, so a direction never picks up the translation.
template <int N>
void RowTimesMatrix(const float* v, double homogeneous, const Mat4* m, double result[4]) {
    float e[16];
    std::memcpy(e, m, sizeof e);
    for (int c = 0; c < 4; ++c) {
        double sum = 0.0;
        for (int r = 0; r < N; ++r) sum += double(v[r]) * e[r * 4 + c];
        if (homogeneous != 0.0) sum += homogeneous * e[12 + c];
        result[c] = sum;
    }
}

template <typename V>
Vec4* TransformPoint(Vec4* out, const V* v, const Mat4* m) {
    const Comps<V> a = Load(v);
    double t[4];
    RowTimesMatrix<kDim<V>>(a.c, 1.0, m, t);
    *out = {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]),
            static_cast<float>(t[3])};
    return out;
}

template <typename V>
V* TransformCoord(V* out, const V* v, const Mat4* m) {
    const Comps<V> a = Load(v);
    double t[4];
    RowTimesMatrix<kDim<V>>(a.c, 1.0, m, t);
    Comps<V> r;
    for (int i = 0; i < kDim<V>; ++i) r.c[i] = static_cast<float>(t[i]);
    const float w = static_cast<float>(t[3]);
    // Affine matrices give w = 1 and skip the division; w = 0 is not guarded.
    if (!NearlyEqual(w, 1.0f)) {
        const double inv = 1.0 / w;
        for (int i = 0; i < kDim<V>; ++i) r.c[i] = static_cast<float>(r.c[i] * inv);
    }
    return Store(out, r);
}

template <typename V>
V* TransformNormal(V* out, const V* v, const Mat4* m) {
    const Comps<V> a = Load(v);
    double t[4];
    RowTimesMatrix<kDim<V>>(a.c, 0.0, m, t);
    Comps<V> r;
    for (int i = 0; i < kDim<V>; ++i) r.c[i] = static_cast<float>(t[i]);
    return Store(out, r);
}

// The shared normalise rule: a squared length within 2^-23 of 1 is copied unchanged; above
// the smallest normal float it is scaled by 1 / sqrt(L); otherwise (tiny, NaN) the result
// is zero. An infinite L (a component overflowing when squared, or infinite) gives zero too:
// scaling by 1 / sqrt(inf) = 0 would turn an infinite component into a NaN.
//
// The unit test is NearlyEqual(len2, 1) written out: a call to the exported function would
// cost a call through the procedure linkage table and the spills around it, more than the
// rest of a Vec2Normalize.
// The components are widened once and kept in registers (d), which spares the compiler a
// store and reload of the input.
template <typename V>
V* Normalize(V* out, const V* v) {
    const Comps<V> a = Load(v);
    double d[kDim<V>];
    for (int i = 0; i < kDim<V>; ++i) d[i] = a.c[i];
    double sum = d[0] * d[0];
    for (int i = 1; i < kDim<V>; ++i) sum += d[i] * d[i];
    const float len2 = static_cast<float>(sum);
    const double offUnit = double(len2) - 1.0;
    if (offUnit >= -1.1920929e-7 && offUnit <= 1.1920929e-7) {
        if (out != v) *out = *v;
        return out;
    }
    Comps<V> r = {};
    if (len2 > FLT_MIN && len2 <= FLT_MAX) {
        const double inv = 1.0 / std::sqrt(double(len2));
        for (int i = 0; i < kDim<V>; ++i) r.c[i] = static_cast<float>(d[i] * inv);
    }
    return Store(out, r);
}

constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

bool CombineTransforms(Mat4* c, const Mat4* projection, const Mat4* view, const Mat4* world) {
    const Mat4* present[3];
    int n = 0;
    if (world != nullptr) present[n++] = world;
    if (view != nullptr) present[n++] = view;
    if (projection != nullptr) present[n++] = projection;
    if (n == 0) {
        *c = kIdentity;
        return false;
    }
    if (n == 1) {
        *c = *present[0];
        return true;
    }
    Mat4Multiply(c, present[0], present[1]);
    if (n == 3) Mat4Multiply(c, c, present[2]);
    return true;
}

Vec3 ViewportFromClip(const Vec3& p, const D3DVIEWPORT8& viewport) {
    const double x0 = viewport.X, y0 = viewport.Y;
    const double width = viewport.Width, height = viewport.Height;
    const double minZ = viewport.MinZ, maxZ = viewport.MaxZ;
    return {static_cast<float>((p.x + 1.0) * width * 0.5 + x0),
            static_cast<float>((1.0 - p.y) * height * 0.5 + y0),
            static_cast<float>(p.z * (maxZ - minZ) + minZ)};
}

Vec3 ClipFromViewport(const Vec3& p, const D3DVIEWPORT8& viewport) {
    const double x0 = viewport.X, y0 = viewport.Y;
    const double width = viewport.Width, height = viewport.Height;
    const double minZ = viewport.MinZ, maxZ = viewport.MaxZ;
    return {static_cast<float>(2.0 * (p.x - x0) / width - 1.0),
            static_cast<float>(-(2.0 * (p.y - y0) / height - 1.0)),
            static_cast<float>((p.z - minZ) / (maxZ - minZ))};
}

Vec2* Vec2Hermite_Portable(Vec2* out, const Vec2* p1, const Vec2* t1, const Vec2* p2,
                           const Vec2* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}
Vec3* Vec3Hermite_Portable(Vec3* out, const Vec3* p1, const Vec3* t1, const Vec3* p2,
                           const Vec3* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}
Vec4* Vec4Hermite_Portable(Vec4* out, const Vec4* p1, const Vec4* t1, const Vec4* p2,
                           const Vec4* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}

Vec2* Vec2CatmullRom_Portable(Vec2* out, const Vec2* v0, const Vec2* v1, const Vec2* v2,
                              const Vec2* v3, float s) {
    return CatmullRom(out, v0, v1, v2, v3, s);
}
Vec3* Vec3CatmullRom_Portable(Vec3* out, const Vec3* v0, const Vec3* v1, const Vec3* v2,
                              const Vec3* v3, float s) {
    return CatmullRom(out, v0, v1, v2, v3, s);
}
Vec4* Vec4CatmullRom_Portable(Vec4* out, const Vec4* v0, const Vec4* v1, const Vec4* v2,
                              const Vec4* v3, float s) {
    return CatmullRom(out, v0, v1, v2, v3, s);
}

Vec2* Vec2Barycentric_Portable(Vec2* out, const Vec2* v1, const Vec2* v2, const Vec2* v3, float f,
                               float g) {
    return Barycentric(out, v1, v2, v3, f, g);
}
Vec3* Vec3Barycentric_Portable(Vec3* out, const Vec3* v1, const Vec3* v2, const Vec3* v3, float f,
                               float g) {
    return Barycentric(out, v1, v2, v3, f, g);
}
Vec4* Vec4Barycentric_Portable(Vec4* out, const Vec4* v1, const Vec4* v2, const Vec4* v3, float f,
                               float g) {
    return Barycentric(out, v1, v2, v3, f, g);
}

Vec4* Vec2Transform_Portable(Vec4* out, const Vec2* v, const Mat4* m) {
    return TransformPoint(out, v, m);
}
Vec4* Vec3Transform_Portable(Vec4* out, const Vec3* v, const Mat4* m) {
    return TransformPoint(out, v, m);
}
Vec4* Vec4Transform_Portable(Vec4* out, const Vec4* v, const Mat4* m) {
    const Comps<Vec4> a = Load(v);
    double t[4];
    RowTimesMatrix<4>(a.c, 0.0, m, t);
    *out = {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]),
            static_cast<float>(t[3])};
    return out;
}

Vec2* Vec2TransformCoord_Portable(Vec2* out, const Vec2* v, const Mat4* m) {
    return TransformCoord(out, v, m);
}
Vec3* Vec3TransformCoord_Portable(Vec3* out, const Vec3* v, const Mat4* m) {
    return TransformCoord(out, v, m);
}

Vec2* Vec2TransformNormal_Portable(Vec2* out, const Vec2* v, const Mat4* m) {
    return TransformNormal(out, v, m);
}
Vec3* Vec3TransformNormal_Portable(Vec3* out, const Vec3* v, const Mat4* m) {
    return TransformNormal(out, v, m);
}

Vec2* Vec2Normalize_Portable(Vec2* out, const Vec2* v) { return Normalize(out, v); }
Vec3* Vec3Normalize_Portable(Vec3* out, const Vec3* v) { return Normalize(out, v); }
Vec4* Vec4Normalize_Portable(Vec4* out, const Vec4* v) { return Normalize(out, v); }

Vec4* Vec4Cross_Portable(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w) {
    const Vec4 U = *u, V = *v, W = *w;
    // The six 2 x 2 minors of v and w.
    const double a = double(V.x) * W.y - double(V.y) * W.x;
    const double b = double(V.x) * W.z - double(V.z) * W.x;
    const double c = double(V.x) * W.w - double(V.w) * W.x;
    const double d = double(V.y) * W.z - double(V.z) * W.y;
    const double e = double(V.y) * W.w - double(V.w) * W.y;
    const double f = double(V.z) * W.w - double(V.w) * W.z;
    *out = {static_cast<float>(U.y * f - U.z * e + U.w * d),
            static_cast<float>(-U.x * f + U.z * c - U.w * b),
            static_cast<float>(U.x * e - U.y * c + U.w * a),
            static_cast<float>(-U.x * d + U.y * b - U.z * a)};
    return out;
}

Vec3* Vec3Project_Portable(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport,
                           const Mat4* projection, const Mat4* view, const Mat4* world) {
    Mat4 c;
    CombineTransforms(&c, projection, view, world);
    Vec3 p;
    Vec3TransformCoord(&p, v, &c);
    *out = viewport == nullptr ? p : ViewportFromClip(p, *viewport);
    return out;
}

Vec3* Vec3Unproject_Portable(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport,
                             const Mat4* projection, const Mat4* view, const Mat4* world) {
    Mat4 c;
    if (CombineTransforms(&c, projection, view, world) && Mat4Inverse(&c, nullptr, &c) == nullptr) {
        // No inverse: there is no point to return, so say so with NaNs rather than
        // transforming by a matrix that is not the inverse.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        *out = {nan, nan, nan};
        return out;
    }
    const Vec3 p = viewport == nullptr ? *v : ClipFromViewport(*v, *viewport);
    Vec3TransformCoord(out, &p, &c);
    return out;
}
