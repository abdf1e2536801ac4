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

Vec2* Vec2Normalize_AVX2FMA(Vec2* out, const Vec2* v) {
    const __m128 v4 = LoadVec2(v);
    __m128 r;
    float c[2];
    if (Normalized<2>(&v->x, v4, &r, c)) {
        StoreVec2(out, r);
    } else {
        std::memcpy(out, c, sizeof c);
    }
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

Vec4* Vec4Normalize_AVX2FMA(Vec4* out, const Vec4* v) {
    const __m128 v4 = Load4(v);
    __m128 r;
    float c[4];
    if (Normalized<4>(&v->x, v4, &r, c)) {
        Store4(out, r);
    } else {
        std::memcpy(out, c, sizeof c);
    }
    return out;
}
