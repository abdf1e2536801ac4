// The SSE set's sine-cosine kernel: four sines and four cosines in one branch-free pass.
//
// Per lane, with x the angle and a = |x|:
//  1. k = a * 2/pi rounded to a whole number by adding and subtracting 2^23; the low 23
//     bits of the sum are k as an integer (valid while a * 2/pi < 2^22).
//  2. r = a - k pi/2 with pi/2 split in four parts (Cody-Waite), subtracted in order.
//  3. z = r^2; S = r (((s3 z + s2) z + s1) z + 1), C = (((c3 z + c2) z + c1) z - 0.5) z + 1.
//  4. Odd k swaps S and C; sine is negated in quadrants 2 and 3 of a and then takes the
//     sign of x; cosine is negated in quadrants 1 and 2.
// The integer steps run on ordinary integer registers, one lane at a time, through a
// 16-byte scratch area: SSE has no packed integer operations on its registers.
// Accuracy: see the kernel test (absolute error against a double reference).

#include "sse_common.h"

using namespace sse;

namespace {

inline __m128 MulAdd(__m128 a, __m128 b, __m128 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }

}  // namespace

void SinCosLanes_SSE(const float* angles, float* sines, float* cosines) {
    const __m128 x = _mm_load_ps(angles);
    const __m128 a = _mm_and_ps(x, Load(kAbs4));
    const __m128 u = _mm_add_ps(_mm_mul_ps(a, Load(kTwoOverPi4)), Load(kRound4));
    const __m128 k = _mm_sub_ps(u, Load(kRound4));
    __m128 r = _mm_sub_ps(a, _mm_mul_ps(k, Load(kPiHalf4x[0])));
    r = _mm_sub_ps(r, _mm_mul_ps(k, Load(kPiHalf4x[1])));
    r = _mm_sub_ps(r, _mm_mul_ps(k, Load(kPiHalf4x[2])));
    r = _mm_sub_ps(r, _mm_mul_ps(k, Load(kPiHalf4x[3])));
    const __m128 z = _mm_mul_ps(r, r);
    __m128 sp = MulAdd(Load(kS3x4), z, Load(kS2x4));
    sp = MulAdd(sp, z, Load(kS1x4));
    sp = _mm_mul_ps(r, MulAdd(sp, z, Load(kOne4)));
    __m128 cp = MulAdd(Load(kC3x4), z, Load(kC2x4));
    cp = MulAdd(cp, z, Load(kC1x4));
    cp = MulAdd(cp, z, Load(kMinusHalf4));
    cp = MulAdd(cp, z, Load(kOne4));

    // Integer steps, one lane at a time: the parity of k as a float that is nonzero for
    // odd k (2^-126), and bit 1 of k - (k & 1) and of k + (k & 1) moved to the sign bit.
    alignas(16) uint32_t bits[4];
    alignas(16) uint32_t odd[4];
    alignas(16) uint32_t sinSign[4];
    alignas(16) uint32_t cosSign[4];
    _mm_store_ps(reinterpret_cast<float*>(bits), u);
    for (int i = 0; i < 4; ++i) {
        const uint32_t ki = bits[i] & 0x007fffffu;
        const uint32_t parity = ki & 1u;
        odd[i] = parity << 23;
        sinSign[i] = ((ki - parity) << 30) & kSign;
        cosSign[i] = ((ki + parity) << 30) & kSign;
    }
    const __m128 swap =
        _mm_cmpneq_ps(_mm_load_ps(reinterpret_cast<const float*>(odd)), _mm_setzero_ps());
    __m128 sine = _mm_or_ps(_mm_and_ps(swap, cp), _mm_andnot_ps(swap, sp));
    __m128 cosine = _mm_or_ps(_mm_and_ps(swap, sp), _mm_andnot_ps(swap, cp));
    const __m128 signOfX = _mm_andnot_ps(Load(kAbs4), x);
    sine =
        _mm_xor_ps(sine, _mm_xor_ps(_mm_load_ps(reinterpret_cast<const float*>(sinSign)), signOfX));
    cosine = _mm_xor_ps(cosine, _mm_load_ps(reinterpret_cast<const float*>(cosSign)));
    _mm_store_ps(sines, sine);
    _mm_store_ps(cosines, cosine);
}
