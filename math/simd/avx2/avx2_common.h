// Shared pieces of the AVX2 + FMA set: loads and stores that touch exactly an argument's
// bytes, broadcasts straight from memory, the fused multiply-adds and the guards shared
// with the portable code. Compiled with -mavx2 -mfma (this folder only).
//
// Everything here has internal linkage: an inline function with external linkage compiled
// in this folder could be the copy the linker keeps for code that runs on any processor.
//
// Memory access: every argument may sit at any 4-byte alignment. 16-byte objects are read
// with unaligned loads; a Vec2 is read and written as exactly 8 bytes and a Vec3 as exactly
// 12, so nothing past an argument's end is touched (an argument may end at an unmapped
// page). Every function reads all of its inputs before it writes its output.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "math/vantor_math.h"

namespace avx2 {
namespace {

// (x, y, 0, 0) from exactly 8 bytes.
inline __m128 LoadVec2(const void* v) { return _mm_castsi128_ps(_mm_loadu_si64(v)); }
// (x, y, z, 0) from exactly 12 bytes: z broadcast from memory and blended into lane 2,
// which compiles to one insertion straight from memory (the insertion of a loaded scalar
// took a second instruction to clear the scalar's upper lanes first).
inline __m128 LoadVec3(const Vec3* v) {
    return _mm_blend_ps(LoadVec2(v), _mm_broadcast_ss(&v->z), 0x4);
}
inline __m128 Load4(const void* p) { return _mm_loadu_ps(static_cast<const float*>(p)); }
inline __m128 Row(const Mat4* m, int row) { return _mm_loadu_ps(&m->_11 + 4 * row); }
// One float broadcast to four lanes, loaded by the broadcast itself.
inline __m128 Splat(const float* f) { return _mm_broadcast_ss(f); }
template <int i>
inline __m128 Lane(__m128 v) {
    return _mm_permute_ps(v, _MM_SHUFFLE(i, i, i, i));
}

inline void StoreVec2(void* out, __m128 v) { _mm_storeu_si64(out, _mm_castps_si128(v)); }
inline void StoreVec3(Vec3* out, __m128 v) {
    StoreVec2(out, v);
    _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
}
inline void Store4(void* p, __m128 v) { _mm_storeu_ps(static_cast<float*>(p), v); }
inline void StoreRow(Mat4* m, int row, __m128 v) { _mm_storeu_ps(&m->_11 + 4 * row, v); }

inline __m128 Fma(__m128 a, __m128 b, __m128 c) { return _mm_fmadd_ps(a, b, c); }
inline __m128 Fnma(__m128 a, __m128 b, __m128 c) { return _mm_fnmadd_ps(a, b, c); }  // c - ab

// The library's NearlyEqual(a, 1) for a float: |a - 1| <= 2^-23. Near 1 the difference of
// two floats is exact, and elsewhere it is at least 0.5, so float arithmetic decides it.
inline bool NearlyOne(float a) {
    const float d = a - 1.0f;
    return d >= -0x1p-23f && d <= 0x1p-23f;
}

// Whether a squared length computed in float (a few roundings from the portable code's
// double sum rounded once) is far enough from the portable guards (2^-23 around 1, the
// smallest normal float, overflow, NaN) that the portable code takes the rescaling branch
// too. Elsewhere the callers hand the input to the portable code, which then decides with
// its own arithmetic: the guards are the portable ones to the bit.
//
// Clear means |s - 1| > 2^-21 and 2^-125 < s < 2^127. For s >= 0 or NaN both are ranges of
// the bit pattern, each decided by one unsigned comparison: 1 - 2^-21 is 0x3f7ffff8 and
// 1 + 2^-21 is 0x3f800004 (12 patterns further); 2^-125 is 0x01000000, 2^127 0x7f000000,
// and infinities and NaNs lie above. Two integer tests and one branch in the callers.
inline bool ClearOfGuards(__m128 s) {
    const uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(s)));
    const bool awayFromOne = bits - 0x3f7ffff8u > 12u;
    const bool inRange = bits - 0x01000001u < 0x7f000000u - 0x01000001u;
    return awayFromOne & inRange;
}

// x^2 + y^2 + z^2 + w^2 in every lane, as (x^2 + y^2) + (z^2 + w^2) with the inner sums
// fused: three roundings (four where a term is rounded before the fusion), relative error
// below 2^-22.
inline __m128 SquaresSum4(__m128 v) {
    const __m128 swapped = _mm_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 pairs = Fma(swapped, swapped, _mm_mul_ps(v, v));
    return _mm_add_ps(pairs, _mm_permute_ps(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
}

// The portable code's squared length of four floats: ((x^2 + y^2) + z^2) + w^2 in double
// (each square exact), rounded once to float; lanes past a vector's length must be 0.
inline __m128 PortableSquaredLength4(__m128 v) {
    const __m256d d = _mm256_cvtps_pd(v);
    const __m256d sq = _mm256_mul_pd(d, d);
    const __m128d lo = _mm256_castpd256_pd128(sq), hi = _mm256_extractf128_pd(sq, 1);
    __m128d sum = _mm_add_sd(lo, _mm_unpackhi_pd(lo, lo));
    sum = _mm_add_sd(sum, hi);
    sum = _mm_add_sd(sum, _mm_unpackhi_pd(hi, hi));
    return _mm_cvtsd_ss(_mm_setzero_ps(), sum);
}

// Whether the portable code rescales for a squared length n it formed itself: n not
// within 2^-23 of 1 (0x3f7ffffe to 0x3f800001), above the smallest normal float and
// finite; one unsigned comparison of the bit pattern for each.
inline bool PortableRescales(__m128 n) {
    const uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(n)));
    const bool awayFromOne = bits - 0x3f7ffffeu > 3u;
    const bool normal = bits - 0x00800001u < 0x7f800000u - 0x00800001u;
    return awayFromOne & normal;
}

// v / sqrt(s) for s clear of the guards (2^-125 < s < 2^127): the reciprocal square root
// estimate r0 refined by one Newton step written around y0 = v r0, as y0 + (y0 / 2)(1 - s
// r0^2), the residual fused so that it keeps its bits. The step leaves a relative error of
// 1.5 e^2 (e the estimate's, below 1.5 2^-12) plus three roundings; it costs the estimate
// and three dependent operations where a square root and a division cost two long ones.
inline __m128 DividedBySqrt(__m128 v, __m128 s) {
    const __m128 r0 = _mm_rsqrt_ps(s);
    const __m128 y0 = _mm_mul_ps(v, r0);
    const __m128 residual = Fnma(_mm_mul_ps(s, r0), r0, _mm_set1_ps(1.0f));
    return Fma(_mm_mul_ps(y0, _mm_set1_ps(0.5f)), residual, y0);
}

}  // namespace
}  // namespace avx2
