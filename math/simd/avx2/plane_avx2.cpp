// Plane operations of the AVX2 + FMA set.
//
// What differs from plane.cpp: single-precision arithmetic with explicit fused
// multiply-adds. PlaneNormalize keeps the portable guards (a normal's squared length within
// 2^-23 of 1 is copied, at or below 2^-126 or NaN gives zero), recomputing the squared
// length as the portable code forms it near them, and otherwise scales by a refined
// reciprocal square root estimate (avx2_common.h).
#include <cfloat>
#include <cmath>

#include "avx2_common.h"
#include "math/impl.h"

using namespace avx2;

Plane* PlaneTransform_AVX2FMA(Plane* out, const Plane* p, const Mat4* m) {
    const __m128 a = Fma(Splat(&p->b), Row(m, 1), _mm_mul_ps(Splat(&p->a), Row(m, 0)));
    const __m128 b = Fma(Splat(&p->d), Row(m, 3), _mm_mul_ps(Splat(&p->c), Row(m, 2)));
    Store4(out, _mm_add_ps(a, b));
    return out;
}

Plane* PlaneNormalize_AVX2FMA(Plane* out, const Plane* p) {
    const __m128 v = Load4(p);
    const __m128 s = SquaresSum4(_mm_blend_ps(v, _mm_setzero_ps(), 0x8));
    if (ClearOfGuards(s)) {
        Store4(out, DividedBySqrt(v, s));
    } else {
        const double a = p->a, b = p->b, c = p->c;
        const float l = static_cast<float>(a * a + b * b + c * c);
        if (NearlyOne(l)) {
            if (out != p) *out = *p;
            return out;
        }
        if (!(l > FLT_MIN)) {
            *out = Plane{0.0f, 0.0f, 0.0f, 0.0f};
            return out;
        }
        Store4(out, _mm_div_ps(v, _mm_sqrt_ps(_mm_set1_ps(l))));
    }
    return out;
}

Plane* PlaneFromPointNormal_AVX2FMA(Plane* out, const Vec3* point, const Vec3* normal) {
    const __m128 q = LoadVec3(point), n = LoadVec3(normal);
    const __m128 d4 = _mm_mul_ps(q, n);
    const float d =
        std::fma(point->z, normal->z, _mm_cvtss_f32(_mm_add_ss(d4, _mm_movehdup_ps(d4))));
    Store4(out, _mm_insert_ps(n, _mm_set_ss(-d), 0x30));
    return out;
}
