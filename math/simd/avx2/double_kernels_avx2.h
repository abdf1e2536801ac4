// Double-precision sine, cosine and arc cosine of the AVX2 + FMA set, four lanes at a time,
// for the quaternion operations that keep their intermediates in double. Their errors
// (below 2^-35 relative) vanish in the final rounding to float: they add at most 2^-11 ulp
// to a float result.
//
// SinCosDouble: k = round(|x| 2/pi); r = |x| - k pi/2 with pi/2 in three double parts (the
// first difference is exact for |x| a float up to 2^20); z = r^2, |r| <= pi/4; sin r =
// r + r z S(z), cos r = 1 - z/2 + z^2 C(z), S and C of degree 3 fitted on Chebyshev nodes
// (relative error below 2e-11 and 1e-12); the quadrant k mod 4 swaps and negates them, and
// the sine takes the sign of x. Larger finite angles go lane by lane to the C library; NaN
// and infinite angles give NaN.
//
// SinDouble: where every lane is within pi/2 of 0, x + x z S(z) with S of degree 5 fitted
// on z <= (pi/2)^2 (relative error below 3e-13), no reduction; otherwise SinCosDouble.
//
// AcosDouble: for |w| <= 1/2, pi/2 - asin w; above, 2 asin s (pi - 2 asin s for w < 0) with
// s = sqrt((1 - |w|)/2), exact but for the square root's rounding; asin s = s + s z A(z),
// z = s^2 <= 1/4, A of degree 7 fitted to 1.5e-11 (relative error of asin below 4e-12).
// |w| > 1 and NaN give NaN.
#pragma once

#include <immintrin.h>

#include <cmath>

namespace avx2 {
namespace {

inline __m256d SetD(double d) { return _mm256_set1_pd(d); }

struct SinCos4d {
    __m256d sin, cos;
};

// The lanes of far (a bit mask) from the C library's sine and cosine; kept out of line so
// that its stack arrays cost the callers nothing.
[[gnu::noinline, gnu::cold]] void SinCosLibrary(int far, __m256d x, SinCos4d* out) {
    alignas(32) double angles[4], sines[4], cosines[4];
    _mm256_store_pd(angles, x);
    _mm256_store_pd(sines, out->sin);
    _mm256_store_pd(cosines, out->cos);
    for (int i = 0; i < 4; ++i) {
        if ((far >> i & 1) == 0) continue;
        sines[i] = std::sin(angles[i]);
        cosines[i] = std::cos(angles[i]);
    }
    *out = {_mm256_load_pd(sines), _mm256_load_pd(cosines)};
}

inline SinCos4d SinCosDouble(__m256d x) {
    constexpr double kTwoOverPi = 0.6366197723675814;
    constexpr double kPiHalf1 = 0x1.921fb54442d18p+0;     // double(pi/2)
    constexpr double kPiHalf2 = 0x1.1a62633145c07p-54;    // what the first part misses
    constexpr double kPiHalf3 = -0x1.f1976b7ed8fbcp-110;  // and the second
    constexpr double kLargest = 0x1p20;
    const __m256d signBit = SetD(-0.0);
    const __m256d a = _mm256_andnot_pd(signBit, x);
    const __m256d k = _mm256_round_pd(_mm256_mul_pd(a, SetD(kTwoOverPi)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_fnmadd_pd(k, SetD(kPiHalf1), a);
    r = _mm256_fnmadd_pd(k, SetD(kPiHalf2), r);
    r = _mm256_fnmadd_pd(k, SetD(kPiHalf3), r);
    const __m256d z = _mm256_mul_pd(r, r);
    const __m256d z2 = _mm256_mul_pd(z, z);

    // S and C by Estrin's scheme over z and z^2.
    const __m256d s = _mm256_fmadd_pd(
        _mm256_fmadd_pd(SetD(2.7249620080075329e-06), z, SetD(-1.9840084376422703e-04)), z2,
        _mm256_fmadd_pd(SetD(8.3333318703413485e-03), z, SetD(-1.6666666663844049e-01)));
    const __m256d c = _mm256_fmadd_pd(
        _mm256_fmadd_pd(SetD(-2.7300704038086652e-07), z, SetD(2.4800598408350121e-05)), z2,
        _mm256_fmadd_pd(SetD(-1.3888887668370663e-03), z, SetD(4.1666666664311823e-02)));
    const __m256d sine = _mm256_fmadd_pd(_mm256_mul_pd(r, z), s, r);
    const __m256d cosine = _mm256_fmadd_pd(z2, c, _mm256_fnmadd_pd(SetD(0.5), z, SetD(1.0)));

    // Quadrant: k + 2^52 holds k in its low bits. Odd k swaps sine and cosine; bit 1 of k
    // negates the sine, bit 1 of k + 1 the cosine.
    const __m256i q = _mm256_castpd_si256(_mm256_add_pd(k, SetD(0x1p52)));
    const __m256d odd = _mm256_castsi256_pd(_mm256_slli_epi64(q, 63));
    const __m256d sinSign = _mm256_xor_pd(_mm256_castsi256_pd(_mm256_slli_epi64(q, 62)), x);
    const __m256d cosSign =
        _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(q, _mm256_set1_epi64x(1)), 62));
    SinCos4d out = {
        _mm256_xor_pd(_mm256_blendv_pd(sine, cosine, odd), _mm256_and_pd(sinSign, signBit)),
        _mm256_xor_pd(_mm256_blendv_pd(cosine, sine, odd), _mm256_and_pd(cosSign, signBit))};

    const int far = _mm256_movemask_pd(_mm256_cmp_pd(a, SetD(kLargest), _CMP_GT_OQ));
    if (far != 0) SinCosLibrary(far, x, &out);
    return out;
}

// sin x alone: one polynomial where every lane is within pi/2 of 0 (the slerp's angles for
// t in [0, 1]), which saves the reduction.
inline __m256d SinDouble(__m256d x) {
    const __m256d a = _mm256_andnot_pd(SetD(-0.0), x);
    if (_mm256_movemask_pd(_mm256_cmp_pd(a, SetD(0x1.921fb54442d18p+0), _CMP_NLE_UQ)) != 0)
        return SinCosDouble(x).sin;
    const __m256d z = _mm256_mul_pd(x, x);
    const __m256d z2 = _mm256_mul_pd(z, z), z4 = _mm256_mul_pd(z2, z2);
    const __m256d lo =
        _mm256_fmadd_pd(SetD(8.3333333309284416e-03), z, SetD(-1.6666666666658418e-01));
    const __m256d mid =
        _mm256_fmadd_pd(SetD(2.7557122590565794e-06), z, SetD(-1.9841268704550545e-04));
    const __m256d hi =
        _mm256_fmadd_pd(SetD(1.5501961922912370e-10), z, SetD(-2.5036714612185012e-08));
    const __m256d poly = _mm256_fmadd_pd(hi, z4, _mm256_fmadd_pd(mid, z2, lo));
    return _mm256_fmadd_pd(_mm256_mul_pd(x, z), poly, x);
}

inline __m256d AcosDouble(__m256d w) {
    constexpr double kPi = 0x1.921fb54442d18p+1, kPiHalf = 0x1.921fb54442d18p+0;
    const __m256d a = _mm256_andnot_pd(SetD(-0.0), w);
    const __m256d big = _mm256_cmp_pd(a, SetD(0.5), _CMP_GT_OQ);
    const __m256d negative = _mm256_cmp_pd(w, SetD(0.0), _CMP_LT_OQ);
    const __m256d half = _mm256_fnmadd_pd(SetD(0.5), a, SetD(0.5));  // (1 - |w|) / 2, exact
    const __m256d z = _mm256_blendv_pd(_mm256_mul_pd(w, w), half, big);
    const __m256d s = _mm256_blendv_pd(w, _mm256_sqrt_pd(half), big);

    // A(z) by Estrin's scheme over z, z^2, z^4.
    const __m256d z2 = _mm256_mul_pd(z, z), z4 = _mm256_mul_pd(z2, z2);
    const auto pair = [&](double c1, double c0) { return _mm256_fmadd_pd(SetD(c1), z, SetD(c0)); };
    const __m256d p0 = _mm256_fmadd_pd(pair(3.0397634130580702e-02, 4.4642358484883195e-02), z2,
                                       pair(7.5000005988290491e-02, 1.6666666665495086e-01));
    const __m256d p1 = _mm256_fmadd_pd(pair(2.9305239705335789e-02, 5.4431851027481071e-03), z2,
                                       pair(1.9306260869368044e-02, 2.2132443623426793e-02));
    const __m256d poly = _mm256_fmadd_pd(p1, z4, p0);
    const __m256d asin = _mm256_fmadd_pd(_mm256_mul_pd(s, z), poly, s);

    // big: 2 asin s, or pi - 2 asin s for w < 0; otherwise pi/2 - asin w.
    const __m256d factor =
        _mm256_blendv_pd(SetD(-1.0), _mm256_blendv_pd(SetD(2.0), SetD(-2.0), negative), big);
    const __m256d offset = _mm256_blendv_pd(SetD(kPiHalf), _mm256_and_pd(negative, SetD(kPi)), big);
    return _mm256_fmadd_pd(factor, asin, offset);
}

}  // namespace
}  // namespace avx2
