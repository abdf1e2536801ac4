// Double-precision lanes for the AVX2 + FMA set: where float arithmetic would round the
// intermediate sums of an operation several times, its float inputs are widened to four
// doubles, the arithmetic runs four lanes wide in double, and each result is rounded once to
// float. A product of two floats is exact in double, so a fused multiply-add of two such
// products rounds once, as the portable code's double sum of them does.
#pragma once

#include <immintrin.h>

#include "avx2_common.h"

namespace avx2 {
namespace {

inline __m256d Widen(__m128 v) { return _mm256_cvtps_pd(v); }
inline __m256d RowD(const Mat4* m, int row) { return Widen(Row(m, row)); }
inline __m128 Narrow(__m256d v) { return _mm256_cvtpd_ps(v); }

// The lanes of v in the order a, b, c, d (lane numbers 0 to 3).
template <int a, int b, int c, int d>
inline __m256d PermD(__m256d v) {
    return _mm256_permute4x64_pd(v, _MM_SHUFFLE(d, c, b, a));
}
template <int i>
inline __m256d LaneD(__m256d v) {
    return PermD<i, i, i, i>(v);
}

// Sign masks: -0.0 in the lanes to negate.
inline __m256d SignsD(bool a, bool b, bool c, bool d) {
    return _mm256_setr_pd(a ? -0.0 : 0.0, b ? -0.0 : 0.0, c ? -0.0 : 0.0, d ? -0.0 : 0.0);
}
inline __m256d FlipD(__m256d v, __m256d signs) { return _mm256_xor_pd(v, signs); }

// Lane 0 + lane 1 + lane 2 + lane 3, as (l0 + l2) + (l1 + l3).
inline double SumD(__m256d v) {
    const __m128d pairs = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}
// Lanes 0 to 2, as (l0 + l2) + l1.
inline double Sum3D(__m256d v) {
    const __m128d lo = _mm256_castpd256_pd128(v);
    const __m128d pairs = _mm_add_sd(lo, _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(lo, lo)));
}

// A 3 x 3 block as three rows of four doubles; lane 3 of each row is not used.
struct Rows3D {
    __m256d r[3];
};

// v x m for the 3 x 3 block: v.x m0 + v.y m1 + v.z m2 (lane 3 of the result not used).
inline __m256d Times3D(__m256d v, const Rows3D& m) {
    return _mm256_fmadd_pd(
        LaneD<2>(v), m.r[2],
        _mm256_fmadd_pd(LaneD<1>(v), m.r[1], _mm256_mul_pd(LaneD<0>(v), m.r[0])));
}
inline Rows3D Times3D(const Rows3D& a, const Rows3D& b) {
    return {{Times3D(a.r[0], b), Times3D(a.r[1], b), Times3D(a.r[2], b)}};
}

// A row of the result rounded to float with lane 3 replaced by `last` (0 or 1), stored.
inline void StoreRowD(Mat4* out, int row, __m256d v, float last) {
    StoreRow(out, row, _mm_blend_ps(Narrow(v), _mm_setr_ps(0, 0, 0, last), 0x8));
}

}  // namespace
}  // namespace avx2
