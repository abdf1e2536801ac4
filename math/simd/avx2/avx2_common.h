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
// (x, y, z, 0) from exactly 12 bytes.
inline __m128 LoadVec3(const Vec3* v) {
    return _mm_insert_ps(LoadVec2(v), _mm_load_ss(&v->z), 0x20);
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
inline bool ClearOfGuards(float s) {
    const float d = s - 1.0f;
    return (d > 0x1p-21f || d < -0x1p-21f) && s > 0x1p-125f && s < 0x1p127f;
}

// x^2 + y^2 + z^2 + w^2 in every lane, as (x^2 + y^2) + (z^2 + w^2) with the inner sums
// fused: three roundings (four where a term is rounded before the fusion), relative error
// below 2^-22.
inline __m128 SquaresSum4(__m128 v) {
    const __m128 swapped = _mm_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 pairs = Fma(swapped, swapped, _mm_mul_ps(v, v));
    return _mm_add_ps(pairs, _mm_permute_ps(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
}

}  // namespace
}  // namespace avx2
