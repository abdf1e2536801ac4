// The SSE2 set's sine-cosine kernels and its constants.
//
// Both kernels compute, per lane, with x the angle and a = |x|: k = a * 2/pi rounded by
// adding and subtracting 2^23 (the low 23 bits of the sum are k as an integer; valid
// while a * 2/pi < 2^22); r = a - k pi/2 with pi/2 in four parts subtracted in order;
// z = r^2; S = r (((s3 z + s2) z + s1) z + 1), C = (((c3 z + c2) z + c1) z - 0.5) z + 1;
// odd k swaps S and C; sine is negated when bit 1 of k differs from the sign of x, cosine
// when bit 1 of k + (k & 1) is set. This is the computation of the SSE set's kernel
// (same constants, same order of operations, bit-identical results); here the integer
// steps run as packed 32-bit integer operations in the registers.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace sse2 {

// A 16-byte constant in read-only data, given by the bit pattern of each lane.
struct alignas(16) Const4 {
    uint32_t bits[4];
};
inline __m128 Load(const Const4& c) { return _mm_load_ps(reinterpret_cast<const float*>(c.bits)); }
inline __m128i LoadInt(const Const4& c) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(c.bits));
}

// This set's own copy of the constants (constants_sse2.cpp). Hidden, so that code in the
// shared library reaches them directly rather than through the global offset table.
#pragma GCC visibility push(hidden)
extern const Const4 kAbs4, kTwoOverPi4, kRound4, kPiHalf4x[4];
extern const Const4 kS1x4, kS2x4, kS3x4, kC1x4, kC2x4, kC3x4, kOne4, kMinusHalf4;
extern const Const4 kMantissa4, kIntOne4, kSign4;
extern const Const4 kPairK3, kPairK2, kPairK1, kPairK0, kPairOffset, kPairCosPlusOne;
extern const Const4 kPairCosMinusSin, kPairSinSign;
extern const Const4 kRowX, kRowY, kRowW, kMaskYZ, kMaskXZ;
#pragma GCC visibility pop

inline __m128 MulAdd(__m128 a, __m128 b, __m128 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }

// a = |x|, u = a * 2/pi + 2^23, and the reduced argument r.
struct Reduced {
    __m128 a, u, r;
};
inline Reduced Reduce(__m128 x) {
    const __m128 a = _mm_and_ps(x, Load(kAbs4));
    const __m128 u = _mm_add_ps(_mm_mul_ps(a, Load(kTwoOverPi4)), Load(kRound4));
    const __m128 k = _mm_sub_ps(u, Load(kRound4));
    __m128 r = _mm_sub_ps(a, _mm_mul_ps(k, Load(kPiHalf4x[0])));
    r = _mm_sub_ps(r, _mm_mul_ps(k, Load(kPiHalf4x[1])));
    r = _mm_sub_ps(r, _mm_mul_ps(k, Load(kPiHalf4x[2])));
    r = _mm_sub_ps(r, _mm_mul_ps(k, Load(kPiHalf4x[3])));
    return {a, u, r};
}

// All ones in the lanes whose k is odd: the parity moved to 2^-126, compared with 0 as a
// float.
inline __m128 OddLanes(__m128i parity) {
    return _mm_cmpneq_ps(_mm_castsi128_ps(_mm_slli_epi32(parity, 23)), _mm_setzero_ps());
}

}  // namespace sse2

// sin and cos of four angles; all three arrays 16-byte aligned, either output may be the
// angle array (kernels_sse2.cpp).
void SinCosLanes_SSE2(const float* angles, float* sines, float* cosines);

// The one-angle kernel with the results interleaved: (C, S, C, S) before the odd-k swap and
// the signs. The polynomial runs on coefficient vectors holding the cosine terms in lanes 1
// and 3 and the sine terms in lanes 2 and 4, giving (C, S, C, S) after the multiplication by
// (z, r, z, r) and the offset (1, 0, 1, 0); odd k swaps neighbouring lanes. `signAdd` is
// added to k before its bit 1 becomes the sign: 1 in the cosine lanes (bit 1 of k + 1 equals
// bit 1 of k + (k & 1)), 0 in the sine lanes, and 2 in a sine lane that should come out
// negated (bit 1 flips, bit 0 stays), which spares the callers a sign mask of their own.
inline __m128 CosSinLanes_SSE2(__m128 angle, __m128i signAdd) {
    using namespace sse2;
    const Reduced red = Reduce(angle);
    const __m128 z = _mm_mul_ps(red.r, red.r);
    __m128 p = MulAdd(Load(kPairK3), z, Load(kPairK2));
    p = MulAdd(p, z, Load(kPairK1));
    p = MulAdd(p, z, Load(kPairK0));
    __m128 v = MulAdd(p, _mm_unpacklo_ps(z, red.r), Load(kPairOffset));  // C, S, C, S

    // The low bits of u are k (k < 2^22, so the small additions never reach the exponent):
    // bit 0 spread over the lane makes the odd-k mask, bit 1 of k + signAdd the sign, the
    // sine lanes' combined with the sign of the angle.
    const __m128i u = _mm_castps_si128(red.u);
    const __m128 odd = _mm_castsi128_ps(_mm_srai_epi32(_mm_slli_epi32(u, 31), 31));
    const __m128 swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_xor_ps(v, _mm_and_ps(odd, _mm_xor_ps(v, swapped)));
    __m128 sign = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(u, signAdd), 30));
    sign = _mm_xor_ps(sign, _mm_and_ps(angle, Load(kPairSinSign)));
    return _mm_xor_ps(v, _mm_and_ps(sign, Load(kSign4)));
}

// (cos a, sin a, cos a, sin a) for the angle a replicated in all four lanes: the same
// computation as SinCosLanes_SSE2 for one angle. Inline: the rotations that use it are short
// enough for a call to matter.
inline __m128 CosSinPair_SSE2(__m128 angle) {
    return CosSinLanes_SSE2(angle, sse2::LoadInt(sse2::kPairCosPlusOne));
}
