// The AVX2 + FMA set's sine-cosine and arc-tangent kernels; the computation and its error
// are stated in kernels_avx2.h.
#include "kernels_avx2.h"

#include <cmath>
#include <cstdint>

#include "avx2_common.h"

using namespace avx2;
using namespace avx2_kernel;

namespace {

__m128 Set(float f) { return _mm_set1_ps(f); }

}  // namespace

SinCos4 SinCos_AVX2FMA(__m128 x) {
    const __m128 signBit = Set(-0.0f);
    const __m128 a = _mm_andnot_ps(signBit, x);
    const __m128 k =
        _mm_round_ps(_mm_mul_ps(a, Set(kTwoOverPi)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m128 r = Fnma(k, Set(kPiHalf1), a);
    r = Fnma(k, Set(kPiHalf2), r);
    r = Fnma(k, Set(kPiHalf3), r);
    const __m128 z = _mm_mul_ps(r, r);

    __m128 s = Fma(Set(kS3), z, Set(kS2));
    s = Fma(s, z, Set(kS1));
    s = Fma(s, _mm_mul_ps(z, r), r);
    __m128 c = Fma(Set(kC3), z, Set(kC2));
    c = Fma(c, z, Set(kC1));
    c = Fma(c, z, Set(-0.5f));
    c = Fma(c, z, Set(1.0f));  // Horner to the end: one rounding after the last term

    // Quadrant: odd k swaps sine and cosine; bit 1 of k negates the sine, bit 1 of k + 1
    // the cosine. k is a whole number below 2^18 here, so the conversion is exact.
    const __m128i q = _mm_cvtps_epi32(k);
    const __m128 odd = _mm_castsi128_ps(_mm_slli_epi32(q, 31));  // sign bit set when odd
    const __m128 sine = _mm_blendv_ps(s, c, odd);
    const __m128 cosine = _mm_blendv_ps(c, s, odd);
    const __m128 sinSign = _mm_xor_ps(_mm_castsi128_ps(_mm_slli_epi32(q, 30)), x);
    const __m128 cosSign =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(q, _mm_set1_epi32(1)), 30));
    SinCos4 out = {_mm_xor_ps(sine, _mm_and_ps(sinSign, signBit)),
                   _mm_xor_ps(cosine, _mm_and_ps(cosSign, signBit))};

    // Large, infinite or NaN angles, lane by lane.
    const int far = _mm_movemask_ps(_mm_cmp_ps(a, Set(kLargestReduced), _CMP_NLE_UQ));
    if (far != 0) {
        alignas(16) float angles[4], sines[4], cosines[4];
        _mm_store_ps(angles, x);
        _mm_store_ps(sines, out.sin);
        _mm_store_ps(cosines, out.cos);
        for (int i = 0; i < 4; ++i) {
            if ((far >> i & 1) == 0) continue;
            sines[i] = static_cast<float>(std::sin(static_cast<double>(angles[i])));
            cosines[i] = static_cast<float>(std::cos(static_cast<double>(angles[i])));
        }
        out = {_mm_load_ps(sines), _mm_load_ps(cosines)};
    }
    return out;
}

float Atan2Positive_AVX2FMA(float y, float x) {
    constexpr float kPiQuarter = 0.785398163f, kPiHalf = 1.57079633f;
    constexpr float kTanPiEighth = 0.414213562f;
    // The quotient of the smaller by the larger, at most 1; its arc tangent is the angle or
    // pi/2 minus it.
    const bool steep = y > x;
    float t = steep ? x / y : y / x;
    float base = 0.0f;
    if (t > kTanPiEighth) {  // atan t = pi/4 + atan((t - 1) / (t + 1))
        t = (t - 1.0f) / (t + 1.0f);
        base = kPiQuarter;
    }
    const float z = t * t;
    float p = std::fma(8.05374449538e-2f, z, -1.38776856032e-1f);
    p = std::fma(p, z, 1.99777106478e-1f);
    p = std::fma(p, z, -3.33329491539e-1f);
    const float angle = base + std::fma(p * z, t, t);
    return steep ? kPiHalf - angle : angle;
}
