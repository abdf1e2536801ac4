// Vector operations of the SSE set (the SSE2 set installs the same functions).
//
// What differs from vector.cpp: arithmetic is single precision on four lanes, summed in
// the order each function states; the TransformCoord forms always divide (no test of w
// against 1), by a reciprocal estimate refined with one Newton step; the normalisations
// use a refined reciprocal square root estimate, have no "already unit length" shortcut,
// and treat degenerate input differently (Vec3Normalize: zero below a squared length of
// 2^-46; Vec4Normalize: no test, a zero vector gives NaNs).
#include "math/impl.h"
#include "sse_common.h"

using namespace sse;

namespace {

// The four cubic weights in one register: ((s A + C) + s^2 B) + s^3 D, with the constant
// vectors of constants_sse.cpp (Catmull-Rom's factor 0.5 folded into them).
inline __m128 CubicWeights(float s, const Const4& a, const Const4& c, const Const4& b,
                           const Const4& d) {
    __m128 s1 = _mm_set1_ps(s);
    __m128 s2 = _mm_mul_ps(s1, s1);
    __m128 s3 = _mm_mul_ps(s1, s2);
    __m128 w = _mm_add_ps(_mm_mul_ps(s1, Load(a)), Load(c));
    w = _mm_add_ps(w, _mm_mul_ps(s2, Load(b)));
    return _mm_add_ps(w, _mm_mul_ps(s3, Load(d)));
}

// ((w1 X1 + w2 X2) + w3 X3) + w4 X4.
inline __m128 Combine4(__m128 w, __m128 x1, __m128 x2, __m128 x3, __m128 x4) {
    __m128 r = _mm_add_ps(_mm_mul_ps(Splat<0>(w), x1), _mm_mul_ps(Splat<1>(w), x2));
    r = _mm_add_ps(r, _mm_mul_ps(Splat<2>(w), x3));
    return _mm_add_ps(r, _mm_mul_ps(Splat<3>(w), x4));
}

// Vec2 forms: two inputs per register, (w1 X1 + w3 X3) + (w2 X2 + w4 X4).
inline __m128 Combine2(__m128 w, const Vec2* x1, const Vec2* x2, const Vec2* x3, const Vec2* x4) {
    __m128 a = _mm_loadh_pi(LoadVec2(x1), reinterpret_cast<const __m64*>(x2));  // X1, X2
    __m128 b = _mm_loadh_pi(LoadVec2(x3), reinterpret_cast<const __m64*>(x4));  // X3, X4
    __m128 wa = _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 0, 0));                  // w1 w1 w2 w2
    __m128 wb = _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 2, 2));                  // w3 w3 w4 w4
    __m128 t = _mm_add_ps(_mm_mul_ps(wa, a), _mm_mul_ps(wb, b));
    return _mm_add_ps(t, _mm_movehl_ps(t, t));
}

// (V1 + f (V2 - V1)) + g (V3 - V1).
inline __m128 Barycentric(__m128 v1, __m128 v2, __m128 v3, float f, float g) {
    __m128 r = _mm_add_ps(v1, _mm_mul_ps(_mm_set1_ps(f), _mm_sub_ps(v2, v1)));
    return _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(g), _mm_sub_ps(v3, v1)));
}

// The refined reciprocal of lane 3 in every lane.
inline __m128 ReciprocalW(__m128 t) { return Reciprocal(Splat<3>(t)); }

}  // namespace

// ---- Interpolation ----------------------------------------------------------------------

Vec2* Vec2Hermite_SSE(Vec2* out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2,
                      float s) {
    __m128 w = CubicWeights(s, kHermiteA, kHermiteC, kHermiteB, kHermiteD);
    StoreVec2(out, Combine2(w, p1, t1, p2, t2));
    return out;
}

Vec3* Vec3Hermite_SSE(Vec3* out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2,
                      float s) {
    __m128 w = CubicWeights(s, kHermiteA, kHermiteC, kHermiteB, kHermiteD);
    StoreVec3(out, Combine4(w, LoadVec3(p1), LoadVec3(t1), LoadVec3(p2), LoadVec3(t2)));
    return out;
}

Vec4* Vec4Hermite_SSE(Vec4* out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2,
                      float s) {
    __m128 w = CubicWeights(s, kHermiteA, kHermiteC, kHermiteB, kHermiteD);
    Store4(out, Combine4(w, Load4(p1), Load4(t1), Load4(p2), Load4(t2)));
    return out;
}

Vec2* Vec2CatmullRom_SSE(Vec2* out, const Vec2* v0, const Vec2* v1, const Vec2* v2, const Vec2* v3,
                         float s) {
    __m128 w = CubicWeights(s, kCatmullA, kCatmullC, kCatmullB, kCatmullD);
    StoreVec2(out, Combine2(w, v0, v1, v2, v3));
    return out;
}

Vec3* Vec3CatmullRom_SSE(Vec3* out, const Vec3* v0, const Vec3* v1, const Vec3* v2, const Vec3* v3,
                         float s) {
    __m128 w = CubicWeights(s, kCatmullA, kCatmullC, kCatmullB, kCatmullD);
    StoreVec3(out, Combine4(w, LoadVec3(v0), LoadVec3(v1), LoadVec3(v2), LoadVec3(v3)));
    return out;
}

Vec4* Vec4CatmullRom_SSE(Vec4* out, const Vec4* v0, const Vec4* v1, const Vec4* v2, const Vec4* v3,
                         float s) {
    __m128 w = CubicWeights(s, kCatmullA, kCatmullC, kCatmullB, kCatmullD);
    Store4(out, Combine4(w, Load4(v0), Load4(v1), Load4(v2), Load4(v3)));
    return out;
}

Vec2* Vec2Barycentric_SSE(Vec2* out, const Vec2* v1, const Vec2* v2, const Vec2* v3, float f,
                          float g) {
    StoreVec2(out, Barycentric(LoadVec2(v1), LoadVec2(v2), LoadVec2(v3), f, g));
    return out;
}

Vec3* Vec3Barycentric_SSE(Vec3* out, const Vec3* v1, const Vec3* v2, const Vec3* v3, float f,
                          float g) {
    StoreVec3(out, Barycentric(LoadVec3(v1), LoadVec3(v2), LoadVec3(v3), f, g));
    return out;
}

Vec4* Vec4Barycentric_SSE(Vec4* out, const Vec4* v1, const Vec4* v2, const Vec4* v3, float f,
                          float g) {
    Store4(out, Barycentric(Load4(v1), Load4(v2), Load4(v3), f, g));
    return out;
}

// ---- Transformation ---------------------------------------------------------------------
// Components are broadcast and multiplied by whole rows R1..R4 of m. A 16-byte aligned m
// is used straight as memory operands, any other is read with unaligned loads; both paths
// give identical results.

namespace {

template <bool kAligned>
inline __m128 Vec2Rows(const Vec2* v, const Mat4* m) {  // (x R1 + R4) + y R2
    __m128 x = _mm_load1_ps(&v->x), y = _mm_load1_ps(&v->y);
    __m128 t = _mm_add_ps(_mm_mul_ps(x, Row<kAligned>(m, 0)), Row<kAligned>(m, 3));
    return _mm_add_ps(t, _mm_mul_ps(y, Row<kAligned>(m, 1)));
}
template <bool kAligned>
inline __m128 Vec3Rows(const Vec3* v, const Mat4* m) {  // (x R1 + y R2) + (z R3 + R4)
    __m128 x = _mm_load1_ps(&v->x), y = _mm_load1_ps(&v->y), z = _mm_load1_ps(&v->z);
    __m128 xy = _mm_add_ps(_mm_mul_ps(x, Row<kAligned>(m, 0)), _mm_mul_ps(y, Row<kAligned>(m, 1)));
    __m128 zw = _mm_add_ps(_mm_mul_ps(z, Row<kAligned>(m, 2)), Row<kAligned>(m, 3));
    return _mm_add_ps(xy, zw);
}
template <bool kAligned>
inline __m128 Vec4Rows(const Vec4* v, const Mat4* m) {  // (x R1 + y R2) + (z R3 + w R4)
    __m128 p = Load4(v);
    __m128 xy = _mm_add_ps(_mm_mul_ps(Splat<0>(p), Row<kAligned>(m, 0)),
                           _mm_mul_ps(Splat<1>(p), Row<kAligned>(m, 1)));
    __m128 zw = _mm_add_ps(_mm_mul_ps(Splat<2>(p), Row<kAligned>(m, 2)),
                           _mm_mul_ps(Splat<3>(p), Row<kAligned>(m, 3)));
    return _mm_add_ps(xy, zw);
}
template <bool kAligned>
inline __m128 Vec3NormalRows(const Vec3* v, const Mat4* m) {  // (x R1 + y R2) + z R3
    __m128 x = _mm_load1_ps(&v->x), y = _mm_load1_ps(&v->y), z = _mm_load1_ps(&v->z);
    __m128 t = _mm_add_ps(_mm_mul_ps(x, Row<kAligned>(m, 0)), _mm_mul_ps(y, Row<kAligned>(m, 1)));
    return _mm_add_ps(t, _mm_mul_ps(z, Row<kAligned>(m, 2)));
}

}  // namespace

Vec4* Vec2Transform_SSE(Vec4* out, const Vec2* v, const Mat4* m) {
    Store4(out, IsAligned16(m) ? Vec2Rows<true>(v, m) : Vec2Rows<false>(v, m));
    return out;
}

Vec4* Vec3Transform_SSE(Vec4* out, const Vec3* v, const Mat4* m) {
    Store4(out, IsAligned16(m) ? Vec3Rows<true>(v, m) : Vec3Rows<false>(v, m));
    return out;
}

Vec4* Vec4Transform_SSE(Vec4* out, const Vec4* v, const Mat4* m) {
    Store4(out, IsAligned16(m) ? Vec4Rows<true>(v, m) : Vec4Rows<false>(v, m));
    return out;
}

// Always divides by w: an affine matrix may change the last bit, w = 0 gives infinities
// or NaNs.
Vec2* Vec2TransformCoord_SSE(Vec2* out, const Vec2* v, const Mat4* m) {
    __m128 t = IsAligned16(m) ? Vec2Rows<true>(v, m) : Vec2Rows<false>(v, m);
    StoreVec2(out, _mm_mul_ps(t, ReciprocalW(t)));
    return out;
}

Vec3* Vec3TransformCoord_SSE(Vec3* out, const Vec3* v, const Mat4* m) {
    __m128 t = IsAligned16(m) ? Vec3Rows<true>(v, m) : Vec3Rows<false>(v, m);
    StoreVec3(out, _mm_mul_ps(t, ReciprocalW(t)));
    return out;
}

// Only the upper-left block is read: the first two elements of rows 1 and 2, gathered into
// one register (m11, m12, m21, m22) and multiplied by (x, x, y, y) at once; the high half
// then adds to the low one, x R1 + y R2.
Vec2* Vec2TransformNormal_SSE(Vec2* out, const Vec2* v, const Mat4* m) {
    const __m128 xy = LoadVec2(v);
    const __m128 block = _mm_loadh_pi(_mm_loadl_pi(xy, reinterpret_cast<const __m64*>(&m->_11)),
                                      reinterpret_cast<const __m64*>(&m->_21));
    const __m128 p = _mm_mul_ps(_mm_shuffle_ps(xy, xy, _MM_SHUFFLE(1, 1, 0, 0)), block);
    StoreVec2(out, _mm_add_ps(p, _mm_movehl_ps(p, p)));
    return out;
}

Vec3* Vec3TransformNormal_SSE(Vec3* out, const Vec3* v, const Mat4* m) {
    StoreVec3(out, IsAligned16(m) ? Vec3NormalRows<true>(v, m) : Vec3NormalRows<false>(v, m));
    return out;
}

// ---- Normalisation ----------------------------------------------------------------------

// s = (x^2 + y^2) + z^2; below 2^-46 the result is (0, 0, 0), otherwise v times the refined
// reciprocal square root of s (a NaN s gives NaNs). No unit-length shortcut.
Vec3* Vec3Normalize_SSE(Vec3* out, const Vec3* v) {
    __m128 p = LoadVec3(v);
    __m128 s = SumSquaresXY(p);
    __m128 tiny = _mm_cmplt_ps(s, Load(kTiny46x4));
    StoreVec3(out, _mm_andnot_ps(tiny, _mm_mul_ps(p, ReciprocalSqrt(s))));
    return out;
}

// s = (x^2 + y^2) + (z^2 + w^2); no test at all: a zero vector gives NaNs.
Vec4* Vec4Normalize_SSE(Vec4* out, const Vec4* v) {
    __m128 p = Load4(v);
    Store4(out, _mm_mul_ps(p, ReciprocalSqrt(SumSquaresXY(p))));
    return out;
}

// ---- Four-dimensional cross product -----------------------------------------------------
// With the lane orders P1 = (y, x, x, x), P2 = (z, z, y, y), P3 = (w, w, w, z), the 2 x 2
// minors of v and w are M1 = v2 w3 - v3 w2, M2 = v1 w3 - v3 w1, M3 = v1 w2 - v2 w1
// (vi = Pi(v)), and u1 M1 - u2 M2 + u3 M3 is the result with lanes 2 and 4 negated.
Vec4* Vec4Cross_SSE(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w) {
    __m128 pu = Load4(u), pv = Load4(v), pw = Load4(w);
    __m128 v1 = _mm_shuffle_ps(pv, pv, _MM_SHUFFLE(0, 0, 0, 1));
    __m128 v2 = _mm_shuffle_ps(pv, pv, _MM_SHUFFLE(1, 1, 2, 2));
    __m128 v3 = _mm_shuffle_ps(pv, pv, _MM_SHUFFLE(2, 3, 3, 3));
    __m128 w1 = _mm_shuffle_ps(pw, pw, _MM_SHUFFLE(0, 0, 0, 1));
    __m128 w2 = _mm_shuffle_ps(pw, pw, _MM_SHUFFLE(1, 1, 2, 2));
    __m128 w3 = _mm_shuffle_ps(pw, pw, _MM_SHUFFLE(2, 3, 3, 3));
    __m128 m1 = _mm_sub_ps(_mm_mul_ps(v2, w3), _mm_mul_ps(v3, w2));
    __m128 m2 = _mm_sub_ps(_mm_mul_ps(v1, w3), _mm_mul_ps(v3, w1));
    __m128 m3 = _mm_sub_ps(_mm_mul_ps(v1, w2), _mm_mul_ps(v2, w1));
    __m128 r = _mm_mul_ps(_mm_shuffle_ps(pu, pu, _MM_SHUFFLE(0, 0, 0, 1)), m1);
    r = _mm_sub_ps(r, _mm_mul_ps(_mm_shuffle_ps(pu, pu, _MM_SHUFFLE(1, 1, 2, 2)), m2));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(pu, pu, _MM_SHUFFLE(2, 3, 3, 3)), m3));
    Store4(out, _mm_xor_ps(r, Load(kFlipYW)));
    return out;
}
