// Vector operations of the AVX2 + FMA set.
//
// What differs from vector.cpp: single-precision arithmetic with explicit fused
// multiply-adds (each element of a transform is within 2 ulps of the largest term it sums);
// the matrix elements are broadcast straight from memory. The guards are the portable
// ones: TransformCoord skips the division when w is within 2^-23 of 1 and divides
// otherwise (w = 0 gives infinities or NaNs); the normalisations copy a squared length
// within 2^-23 of 1, give zero at or below 2^-126, on overflow and for NaN, and otherwise
// scale by a refined reciprocal square root estimate (avx2_common.h). Near those guards the
// squared length is recomputed as the portable code forms it, so the same inputs take the
// same branch, and there the quotient is divided exactly.
#include <cfloat>
#include <cstring>

#include "avx2_common.h"
#include "kernels_avx2.h"
#include "math/impl.h"

using namespace avx2;

namespace {

// (x, y, 1) x m as x r0 + (y r1 + r3): the point forms, before any division.
inline __m128 Point2(const Vec2* v, const Mat4* m) {
    return Fma(Splat(&v->x), Row(m, 0), Fma(Splat(&v->y), Row(m, 1), Row(m, 3)));
}
inline __m128 Point3(const Vec3* v, const Mat4* m) {
    const __m128 a = Fma(Splat(&v->x), Row(m, 0), Row(m, 3));
    return Fma(Splat(&v->z), Row(m, 2), Fma(Splat(&v->y), Row(m, 1), a));
}

// Divided by w unless w is within 2^-23 of 1 (NearlyOne, in every lane), with no branch:
// the division runs anyway and the comparison picks t or the quotient.
inline __m128 DivideByW(__m128 t) {
    const __m128 w = Lane<3>(t);
    const __m128 distance = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(w, _mm_set1_ps(1.0f)));
    const __m128 nearlyOne = _mm_cmp_ps(distance, _mm_set1_ps(0x1p-23f), _CMP_LE_OQ);
    return _mm_blendv_ps(_mm_div_ps(t, w), t, nearlyOne);
}

// The portable code's squared length: the squares summed in double in order, rounded once.
float PortableSquaredLength(const float* c, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += static_cast<double>(c[i]) * c[i];
    return static_cast<float>(sum);
}

// v (n components, zero-extended in v4) scaled to unit length under the portable rules.
// Returns false when out was written by the shortcut (copy or zero); otherwise *scaled
// holds the result.
// kDivide: divide by the correctly rounded square root instead of the refined estimate.
template <int n, bool kDivide = false>
inline bool Normalized(const float* v, __m128 v4, __m128* scaled, float* zeroOrCopy) {
    const __m128 s = SquaresSum4(v4);
    if (ClearOfGuards(s)) {
        *scaled = kDivide ? _mm_div_ps(v4, _mm_sqrt_ps(s)) : DividedBySqrt(v4, s);
        return true;
    }
    const float exact = PortableSquaredLength(v, n);
    if (NearlyOne(exact)) {
        std::memcpy(zeroOrCopy, v, n * sizeof(float));
        return false;
    }
    if (!(exact > FLT_MIN && exact <= FLT_MAX)) {
        std::memset(zeroOrCopy, 0, n * sizeof(float));
        return false;
    }
    *scaled = _mm_div_ps(v4, _mm_sqrt_ps(_mm_set1_ps(exact)));
    return true;
}

}  // namespace

// ---- Interpolation ----------------------------------------------------------------------

namespace {

// The four cubic weights of s at once, in Horner form ((d s + b) s + a) s + c: three fused
// steps, each rounded once. At s = 0 they are c and at s = 1 the exact sum of the four
// constant vectors, so the ends give the end points exactly.
inline __m128 CubicWeights(float s, __m128 d, __m128 b, __m128 a, __m128 c) {
    const __m128 s4 = _mm_set1_ps(s);
    return Fma(Fma(Fma(d, s4, b), s4, a), s4, c);
}
// Hermite: (2 s^3 - 3 s^2 + 1, s^3 - 2 s^2 + s, 3 s^2 - 2 s^3, s^3 - s^2).
inline __m128 HermiteWeights(float s) {
    return CubicWeights(s, _mm_setr_ps(2, 1, -2, 1), _mm_setr_ps(-3, -2, 3, -1),
                        _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(1, 0, 0, 0));
}
// Catmull-Rom with its factor 0.5 folded in (exact): 0.5 (-s^3 + 2 s^2 - s, 3 s^3 - 5 s^2 +
// 2, -3 s^3 + 4 s^2 + s, s^3 - s^2).
inline __m128 CatmullRomWeights(float s) {
    return CubicWeights(s, _mm_setr_ps(-0.5f, 1.5f, -1.5f, 0.5f), _mm_setr_ps(1, -2.5f, 2, -0.5f),
                        _mm_setr_ps(-0.5f, 0, 0.5f, 0), _mm_setr_ps(0, 1, 0, 0));
}

// (w1 x1 + w2 x2) + (w3 x3 + w4 x4): two fused pairs, then one addition.
inline __m128 Combine4(__m128 w, __m128 x1, __m128 x2, __m128 x3, __m128 x4) {
    const __m128 a = Fma(Lane<1>(w), x2, _mm_mul_ps(Lane<0>(w), x1));
    const __m128 b = Fma(Lane<3>(w), x4, _mm_mul_ps(Lane<2>(w), x3));
    return _mm_add_ps(a, b);
}

// The Vec2 forms: x1 | x2 and x3 | x4 in one register each, (w1 x1 + w3 x3) and (w2 x2 +
// w4 x4) fused side by side, then the two halves added.
inline __m128 Combine2(__m128 w, const Vec2* x1, const Vec2* x2, const Vec2* x3, const Vec2* x4) {
    const __m128 a = _mm_loadh_pi(LoadVec2(x1), reinterpret_cast<const __m64*>(x2));
    const __m128 b = _mm_loadh_pi(LoadVec2(x3), reinterpret_cast<const __m64*>(x4));
    const __m128 wa = _mm_permute_ps(w, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128 wb = _mm_permute_ps(w, _MM_SHUFFLE(3, 3, 2, 2));
    const __m128 t = Fma(wb, b, _mm_mul_ps(wa, a));
    return _mm_add_ps(t, _mm_movehl_ps(t, t));
}

// v1 + f (v2 - v1) + g (v3 - v1), each product fused with its sum.
inline __m128 Barycentric(__m128 v1, __m128 v2, __m128 v3, float f, float g) {
    const __m128 r = Fma(_mm_set1_ps(f), _mm_sub_ps(v2, v1), v1);
    return Fma(_mm_set1_ps(g), _mm_sub_ps(v3, v1), r);
}

}  // namespace

Vec2* Vec2Hermite_AVX2FMA(Vec2* out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2,
                          float s) {
    StoreVec2(out, Combine2(HermiteWeights(s), p1, t1, p2, t2));
    return out;
}
Vec3* Vec3Hermite_AVX2FMA(Vec3* out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2,
                          float s) {
    StoreVec3(out,
              Combine4(HermiteWeights(s), LoadVec3(p1), LoadVec3(t1), LoadVec3(p2), LoadVec3(t2)));
    return out;
}
Vec4* Vec4Hermite_AVX2FMA(Vec4* out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2,
                          float s) {
    Store4(out, Combine4(HermiteWeights(s), Load4(p1), Load4(t1), Load4(p2), Load4(t2)));
    return out;
}

Vec2* Vec2CatmullRom_AVX2FMA(Vec2* out, const Vec2* v0, const Vec2* v1, const Vec2* v2,
                             const Vec2* v3, float s) {
    StoreVec2(out, Combine2(CatmullRomWeights(s), v0, v1, v2, v3));
    return out;
}
Vec3* Vec3CatmullRom_AVX2FMA(Vec3* out, const Vec3* v0, const Vec3* v1, const Vec3* v2,
                             const Vec3* v3, float s) {
    StoreVec3(out, Combine4(CatmullRomWeights(s), LoadVec3(v0), LoadVec3(v1), LoadVec3(v2),
                            LoadVec3(v3)));
    return out;
}
Vec4* Vec4CatmullRom_AVX2FMA(Vec4* out, const Vec4* v0, const Vec4* v1, const Vec4* v2,
                             const Vec4* v3, float s) {
    Store4(out, Combine4(CatmullRomWeights(s), Load4(v0), Load4(v1), Load4(v2), Load4(v3)));
    return out;
}

Vec2* Vec2Barycentric_AVX2FMA(Vec2* out, const Vec2* v1, const Vec2* v2, const Vec2* v3, float f,
                              float g) {
    StoreVec2(out, Barycentric(LoadVec2(v1), LoadVec2(v2), LoadVec2(v3), f, g));
    return out;
}
Vec3* Vec3Barycentric_AVX2FMA(Vec3* out, const Vec3* v1, const Vec3* v2, const Vec3* v3, float f,
                              float g) {
    StoreVec3(out, Barycentric(LoadVec3(v1), LoadVec3(v2), LoadVec3(v3), f, g));
    return out;
}
Vec4* Vec4Barycentric_AVX2FMA(Vec4* out, const Vec4* v1, const Vec4* v2, const Vec4* v3, float f,
                              float g) {
    Store4(out, Barycentric(Load4(v1), Load4(v2), Load4(v3), f, g));
    return out;
}

// ---- Transforms -------------------------------------------------------------------------

Vec4* Vec2Transform_AVX2FMA(Vec4* out, const Vec2* v, const Mat4* m) {
    Store4(out, Point2(v, m));
    return out;
}

Vec4* Vec3Transform_AVX2FMA(Vec4* out, const Vec3* v, const Mat4* m) {
    Store4(out, Point3(v, m));
    return out;
}

// (x r0 + y r1) + (z r2 + w r3): two chains of two.
Vec4* Vec4Transform_AVX2FMA(Vec4* out, const Vec4* v, const Mat4* m) {
    const __m128 a = Fma(Splat(&v->y), Row(m, 1), _mm_mul_ps(Splat(&v->x), Row(m, 0)));
    const __m128 b = Fma(Splat(&v->w), Row(m, 3), _mm_mul_ps(Splat(&v->z), Row(m, 2)));
    Store4(out, _mm_add_ps(a, b));
    return out;
}

Vec2* Vec2TransformCoord_AVX2FMA(Vec2* out, const Vec2* v, const Mat4* m) {
    StoreVec2(out, DivideByW(Point2(v, m)));
    return out;
}

Vec3* Vec3TransformCoord_AVX2FMA(Vec3* out, const Vec3* v, const Mat4* m) {
    StoreVec3(out, DivideByW(Point3(v, m)));
    return out;
}

Vec2* Vec2TransformNormal_AVX2FMA(Vec2* out, const Vec2* v, const Mat4* m) {
    StoreVec2(out, Fma(Splat(&v->y), Row(m, 1), _mm_mul_ps(Splat(&v->x), Row(m, 0))));
    return out;
}

Vec3* Vec3TransformNormal_AVX2FMA(Vec3* out, const Vec3* v, const Mat4* m) {
    const __m128 a = Fma(Splat(&v->y), Row(m, 1), _mm_mul_ps(Splat(&v->x), Row(m, 0)));
    StoreVec3(out, Fma(Splat(&v->z), Row(m, 2), a));
    return out;
}

// ---- Normalisation ----------------------------------------------------------------------

// In double, as the portable code computes it: the squares summed exactly and rounded once
// to float, the guards decided on that float, then each component times 1 / sqrt(L) in
// double, rounded once. The reciprocal square root comes from the float estimate r and
// e = 1 - L r^2 (below 2^-10) as r (1 - e)^-1/2 by its series to e^3, relative error below
// 2^-43 with no square root or division: the portable result but where a product lies
// within that of a rounding boundary. The shortcuts are the portable code's own.
Vec2* Vec2Normalize_AVX2FMA(Vec2* out, const Vec2* v) {
    const __m128d d = _mm_cvtps_pd(LoadVec2(v));
    const __m128d squares = _mm_mul_pd(d, d);
    const __m128d sum = _mm_add_sd(squares, _mm_unpackhi_pd(squares, squares));
    const __m128 length2 = _mm_cvtsd_ss(_mm_setzero_ps(), sum);
    if (!PortableRescales(length2)) return Vec2Normalize_Portable(out, v);
    // L and r in both lanes; v r (1 + e/2 + 3e^2/8 + 5e^3/16), the series in Horner form.
    const __m128 pair = _mm_moveldup_ps(length2);
    const __m128d r = _mm_cvtps_pd(_mm_rsqrt_ps(pair));
    const __m128d e = _mm_fnmadd_pd(_mm_mul_pd(_mm_cvtps_pd(pair), r), r, _mm_set1_pd(1.0));
    const __m128d y = _mm_mul_pd(d, r);
    __m128d series = _mm_fmadd_pd(e, _mm_set1_pd(5.0 / 16), _mm_set1_pd(3.0 / 8));
    series = _mm_fmadd_pd(series, e, _mm_set1_pd(0.5));
    StoreVec2(out, _mm_cvtpd_ps(_mm_fmadd_pd(_mm_mul_pd(y, e), series, y)));
    return out;
}

Vec3* Vec3Normalize_AVX2FMA(Vec3* out, const Vec3* v) {
    const __m128 v4 = LoadVec3(v);
    __m128 r;
    float c[3];
    if (Normalized<3>(&v->x, v4, &r, c)) {
        StoreVec3(out, r);
    } else {
        std::memcpy(out, c, sizeof c);
    }
    return out;
}

Vec3* Vec3NormalizeDivided_AVX2FMA(Vec3* out, const Vec3* v) {
    const __m128 v4 = LoadVec3(v);
    __m128 r;
    float c[3];
    if (Normalized<3, true>(&v->x, v4, &r, c)) {
        StoreVec3(out, r);
    } else {
        std::memcpy(out, c, sizeof c);
    }
    return out;
}

// The squared length in float, clear of the guards in all but a sliver of inputs: those
// go to the portable code, which decides with its own arithmetic (ClearOfGuards).
Vec4* Vec4Normalize_AVX2FMA(Vec4* out, const Vec4* v) {
    const __m128 v4 = Load4(v);
    const __m128 s = SquaresSum4(v4);
    if (!ClearOfGuards(s)) return Vec4Normalize_Portable(out, v);
    Store4(out, DividedBySqrt(v4, s));
    return out;
}

// ---- Four-dimensional cross product -----------------------------------------------------
// With the lane orders P1 = (y, x, x, x), P2 = (z, z, y, y), P3 = (w, w, w, z), the 2 x 2
// minors of v and w are M1 = v2 w3 - v3 w2, M2 = v1 w3 - v3 w1, M3 = v1 w2 - v2 w1
// (vi = Pi(v)), each with its product fused; u1 M1 - u2 M2 + u3 M3, fused the same way, is
// the result with lanes 2 and 4 negated.
Vec4* Vec4Cross_AVX2FMA(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w) {
    const __m128 pu = Load4(u), pv = Load4(v), pw = Load4(w);
    constexpr int k1 = _MM_SHUFFLE(0, 0, 0, 1), k2 = _MM_SHUFFLE(1, 1, 2, 2);
    constexpr int k3 = _MM_SHUFFLE(2, 3, 3, 3);
    const __m128 v1 = _mm_permute_ps(pv, k1), v2 = _mm_permute_ps(pv, k2);
    const __m128 v3 = _mm_permute_ps(pv, k3);
    const __m128 w1 = _mm_permute_ps(pw, k1), w2 = _mm_permute_ps(pw, k2);
    const __m128 w3 = _mm_permute_ps(pw, k3);
    const __m128 m1 = _mm_fmsub_ps(v2, w3, _mm_mul_ps(v3, w2));
    const __m128 m2 = _mm_fmsub_ps(v1, w3, _mm_mul_ps(v3, w1));
    const __m128 m3 = _mm_fmsub_ps(v1, w2, _mm_mul_ps(v2, w1));
    __m128 r = _mm_mul_ps(_mm_permute_ps(pu, k1), m1);
    r = Fnma(_mm_permute_ps(pu, k2), m2, r);
    r = Fma(_mm_permute_ps(pu, k3), m3, r);
    Store4(out, _mm_xor_ps(r, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f)));
    return out;
}
