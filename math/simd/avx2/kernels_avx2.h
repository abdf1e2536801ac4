// The AVX2 + FMA set's sine, cosine and arc tangent: our own polynomials, four lanes at a
// time (kernels_avx2.cpp).
//
// SinCos: k = round(|x| 2/pi); r = |x| - k pi/2 with pi/2 in three float parts, each
// subtracted by one fused multiply-add (the first difference is exact: it is a multiple of
// 2^-24 below 2 in magnitude); z = r^2, |r| <= pi/4 + 2^-10; sin r = r + r z (s1 + z (s2 +
// z s3)), cos r = 1 + z (-1/2 + z (c1 + z (c2 + z c3))); the quadrant k mod 4 swaps and
// negates them, and the sine takes the sign of x. Error against the exact sine and cosine
// of the float angle: below 2 ulps of the result plus 2^-26 absolute (the polynomials' own
// error is about 1e-8 relative on the interval), for |x| up to 2^17. Larger angles (and
// infinities, NaNs) go lane by lane to the C library's double sine and cosine, rounded to
// float, as the portable code does.
#pragma once

#include <immintrin.h>

#include "math/vantor_math.h"

// The kernels' constants (constexpr: internal linkage, no copy outside this folder).
namespace avx2_kernel {
constexpr float kTwoOverPi = 0.636619772f;
constexpr float kPiHalf1 = 1.57079637f;       // 0x3fc90fdb, float(pi/2)
constexpr float kPiHalf2 = -4.37113883e-08f;  // 0xb33bbd2e, what the first part misses
constexpr float kPiHalf3 = -1.71512451e-15f;  // 0xa6f72ced, and the second
constexpr float kLargestReduced = 131072.0f;  // 2^17: beyond, the C library's double sine
constexpr float kS1 = -1.6666654611e-1f, kS2 = 8.3321608736e-3f, kS3 = -1.9515295891e-4f;
constexpr float kC1 = 4.166664568298827e-2f, kC2 = -1.388731625493765e-3f;
constexpr float kC3 = 2.443315711809948e-5f;
}  // namespace avx2_kernel

struct SinCos4 {
    __m128 sin, cos;
};
SinCos4 SinCos_AVX2FMA(__m128 angles);

// atan2(y, x) for y >= 0 and x >= 0, not both 0, in [0, pi/2]: the quotient of the smaller
// by the larger, reduced once more about tan(pi/8), and an odd polynomial of degree 9.
// Error below 2 ulps of the result.
float Atan2Positive_AVX2FMA(float y, float x);

// Vec3Normalize under the same guards, dividing by the correctly rounded square root: the
// axis normalisation of the rotations about an axis, whose error it would otherwise add to
// (vector_avx2.cpp).
Vec3* Vec3NormalizeDivided_AVX2FMA(Vec3* out, const Vec3* v);

namespace avx2_kernel {
namespace {

// One angle's sine in the lanes whose bit in kCos is 0 and its cosine in the others, each
// bit for bit as SinCos_AVX2FMA gives it, inline, for |x| <= kLargestReduced (the caller
// sends larger angles, infinities and NaNs to SinCos_AVX2FMA). Each lane picks its
// polynomial from the parity of k plus 1 for a cosine lane (cos x = sin(x + pi/2)); bit 1 of
// that sum gives the sign, the sine lanes' combined with the angle's.
template <int kCos>
inline __m128 SinOrCos(float angle) {
    const __m128 x = _mm_set1_ps(angle);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(signBit, x);
    const __m128 k = _mm_round_ps(_mm_mul_ps(a, _mm_set1_ps(kTwoOverPi)),
                                  _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m128i q = _mm_add_epi32(
        _mm_cvtps_epi32(k), _mm_setr_epi32(kCos & 1, kCos >> 1 & 1, kCos >> 2 & 1, kCos >> 3 & 1));
    const __m128 cosine = _mm_castsi128_ps(_mm_slli_epi32(q, 31));  // sign set: the cosine's
    const auto pick = [cosine](float s, float c) {
        return _mm_blendv_ps(_mm_set1_ps(s), _mm_set1_ps(c), cosine);
    };
    __m128 r = _mm_fnmadd_ps(k, _mm_set1_ps(kPiHalf1), a);
    r = _mm_fnmadd_ps(k, _mm_set1_ps(kPiHalf2), r);
    r = _mm_fnmadd_ps(k, _mm_set1_ps(kPiHalf3), r);
    const __m128 z = _mm_mul_ps(r, r);
    // Sine lanes: s3 (0 z + s3, exact), s2, s1, then times r z plus r; cosine lanes: c3 to
    // -1/2, then times z plus 1.
    __m128 p = _mm_fmadd_ps(pick(0.0f, kC3), z, pick(kS3, kC2));
    p = _mm_fmadd_ps(p, z, pick(kS2, kC1));
    p = _mm_fmadd_ps(p, z, pick(kS1, -0.5f));
    const __m128 v = _mm_fmadd_ps(p, _mm_blendv_ps(_mm_mul_ps(z, r), z, cosine),
                                  _mm_blendv_ps(r, _mm_set1_ps(1.0f), cosine));
    const __m128 sinSign = _mm_blend_ps(signBit, _mm_setzero_ps(), kCos);
    const __m128 sign = _mm_xor_ps(_mm_castsi128_ps(_mm_slli_epi32(q, 30)), _mm_and_ps(x, sinSign));
    return _mm_xor_ps(v, _mm_and_ps(sign, signBit));
}

}  // namespace
}  // namespace avx2_kernel
