// The SSE2 set's four-lane sine-cosine kernel (CosSinPair, the one-angle form, is inline
// in kernels_sse2.h). See kernels_sse2.h for the computation.
#include "kernels_sse2.h"

using namespace sse2;

void SinCosLanes_SSE2(const float* angles, float* sines, float* cosines) {
    const __m128 x = _mm_load_ps(angles);
    const Reduced red = Reduce(x);
    const __m128 z = _mm_mul_ps(red.r, red.r);
    __m128 sp = MulAdd(Load(kS3x4), z, Load(kS2x4));
    sp = MulAdd(sp, z, Load(kS1x4));
    sp = _mm_mul_ps(red.r, MulAdd(sp, z, Load(kOne4)));
    __m128 cp = MulAdd(Load(kC3x4), z, Load(kC2x4));
    cp = MulAdd(cp, z, Load(kC1x4));
    cp = MulAdd(cp, z, Load(kMinusHalf4));
    cp = MulAdd(cp, z, Load(kOne4));

    const __m128i k = _mm_and_si128(_mm_castps_si128(red.u), LoadInt(kMantissa4));
    const __m128i parity = _mm_and_si128(k, LoadInt(kIntOne4));
    const __m128 swap = OddLanes(parity);
    // Bit 1 moved to the sign bit; bit 0 of k - parity and k + parity is 0.
    const __m128 sinSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_sub_epi32(k, parity), 30));
    const __m128 cosSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k, parity), 30));
    __m128 sine = _mm_or_ps(_mm_and_ps(swap, cp), _mm_andnot_ps(swap, sp));
    __m128 cosine = _mm_or_ps(_mm_and_ps(swap, sp), _mm_andnot_ps(swap, cp));
    const __m128 signOfX = _mm_andnot_ps(Load(kAbs4), x);
    sine = _mm_xor_ps(sine, _mm_xor_ps(sinSign, signOfX));
    cosine = _mm_xor_ps(cosine, cosSign);
    _mm_store_ps(sines, sine);
    _mm_store_ps(cosines, cosine);
}
