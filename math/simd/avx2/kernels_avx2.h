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
