// The array kernels shared by the AVX2 + FMA and AVX-512 array forms. One element per
// 128-bit lane: two elements per register with AVX2, four with AVX-512. Each element is read
// with loads of exactly its bytes (AVX-512: a masked load, which does not fault on the
// masked-off bytes), so an element may end at an unmapped page; its components are spread
// across its lane with in-lane permutes, and the matrix rows, repeated in every lane, are
// combined with the AVX2 + FMA single operation's fused multiply-adds in the same order:
// every element is bit for bit what that operation gives. Results go back with stores of
// exactly the element's bytes. (Gathers would spread one component across the lanes
// instead; on processors that microcode them they cost more than the whole transform.)
//
// Internal linkage throughout, as in avx2_common.h: these are compiled with different
// instruction sets in each folder.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/vantor_math.h"

namespace array_simd {
namespace {

// The register holding E elements (a template argument of its own: the vector types'
// attributes do not survive as template arguments).
template <int E>
struct Lanes;
template <>
struct Lanes<2> {
    using type = __m256;
};
#ifdef __AVX512F__
template <>
struct Lanes<4> {
    using type = __m512;
};
#endif

inline __m256 Fma(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
inline __m256 Mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256 Add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
template <int k>
inline __m256 Spread(__m256 v) {
    return _mm256_permute_ps(v, _MM_SHUFFLE(k, k, k, k));
}
inline void RowInEveryLane(const float* row, __m256* v) {
    *v = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(row));
}
// t / w where w is not within 2^-23 of 1 (NaN included), t itself where it is.
inline __m256 DivideUnlessNearOne(__m256 t, __m256 w) {
    const __m256 d = _mm256_sub_ps(w, _mm256_set1_ps(1.0f));
    const __m256 near = _mm256_and_ps(_mm256_cmp_ps(d, _mm256_set1_ps(-0x1p-23f), _CMP_GE_OQ),
                                      _mm256_cmp_ps(d, _mm256_set1_ps(0x1p-23f), _CMP_LE_OQ));
    return _mm256_blendv_ps(_mm256_div_ps(t, w), t, near);
}

#ifdef __AVX512F__
inline __m512 Fma(__m512 a, __m512 b, __m512 c) { return _mm512_fmadd_ps(a, b, c); }
inline __m512 Mul(__m512 a, __m512 b) { return _mm512_mul_ps(a, b); }
inline __m512 Add(__m512 a, __m512 b) { return _mm512_add_ps(a, b); }
template <int k>
inline __m512 Spread(__m512 v) {
    return _mm512_permute_ps(v, _MM_SHUFFLE(k, k, k, k));
}
inline void RowInEveryLane(const float* row, __m512* v) {
    *v = _mm512_broadcast_f32x4(_mm_loadu_ps(row));
}
inline __m512 DivideUnlessNearOne(__m512 t, __m512 w) {
    const __m512 d = _mm512_sub_ps(w, _mm512_set1_ps(1.0f));
    const __mmask16 near = _mm512_cmp_ps_mask(d, _mm512_set1_ps(-0x1p-23f), _CMP_GE_OQ) &
                           _mm512_cmp_ps_mask(d, _mm512_set1_ps(0x1p-23f), _CMP_LE_OQ);
    return _mm512_mask_blend_ps(near, _mm512_div_ps(t, w), t);
}
#endif

// The matrix rows, each repeated in every lane, once per call.
template <int E>
struct Rows {
    using V = typename Lanes<E>::type;
    V r[4];
    explicit Rows(const Mat4* m) {
        float f[16];
        std::memcpy(f, m, sizeof f);
        for (int i = 0; i < 4; ++i) RowInEveryLane(f + 4 * i, &r[i]);
    }
};

// The kernels, on E elements (x, y, z, w) in their lanes.

// fma(x, R1, fma(y, R2, R4)), as Vec2Transform_AVX2FMA.
template <int E, typename V = typename Lanes<E>::type>
inline V Vec2Point(const Rows<E>& m, V v) {
    return Fma(Spread<0>(v), m.r[0], Fma(Spread<1>(v), m.r[1], m.r[3]));
}
// fma(z, R3, fma(y, R2, fma(x, R1, R4))), as Vec3Transform_AVX2FMA.
template <int E, typename V = typename Lanes<E>::type>
inline V Vec3Point(const Rows<E>& m, V v) {
    const V a = Fma(Spread<0>(v), m.r[0], m.r[3]);
    return Fma(Spread<2>(v), m.r[2], Fma(Spread<1>(v), m.r[1], a));
}
// fma(y, R2, x R1) + fma(w, R4, z R3), as Vec4Transform_AVX2FMA.
template <int E, typename V = typename Lanes<E>::type>
inline V Vec4Point(const Rows<E>& m, V v) {
    return Add(Fma(Spread<1>(v), m.r[1], Mul(Spread<0>(v), m.r[0])),
               Fma(Spread<3>(v), m.r[3], Mul(Spread<2>(v), m.r[2])));
}
// Divided by w unless w is within 2^-23 of 1, as the AVX2 + FMA TransformCoord.
template <int E, typename V = typename Lanes<E>::type>
inline V Vec2Coord(const Rows<E>& m, V v) {
    const V t = Vec2Point<E>(m, v);
    return DivideUnlessNearOne(t, Spread<3>(t));
}
template <int E, typename V = typename Lanes<E>::type>
inline V Vec3Coord(const Rows<E>& m, V v) {
    const V t = Vec3Point<E>(m, v);
    return DivideUnlessNearOne(t, Spread<3>(t));
}
// fma(y, R2, x R1), as Vec2TransformNormal_AVX2FMA.
template <int E, typename V = typename Lanes<E>::type>
inline V Vec2Normal(const Rows<E>& m, V v) {
    return Fma(Spread<1>(v), m.r[1], Mul(Spread<0>(v), m.r[0]));
}
// fma(z, R3, fma(y, R2, x R1)), as Vec3TransformNormal_AVX2FMA.
template <int E, typename V = typename Lanes<E>::type>
inline V Vec3Normal(const Rows<E>& m, V v) {
    return Fma(Spread<2>(v), m.r[2], Fma(Spread<1>(v), m.r[1], Mul(Spread<0>(v), m.r[0])));
}

// Exactly n floats into the low lanes (the others zero), and back out. AVX2's masked loads
// and stores would do the same, but its masked store is microcoded on some processors.
template <int n>
inline __m128 LoadExactly(const char* p) {
    if constexpr (n == 4) return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    if constexpr (n == 2) return xy;
    return _mm_insert_ps(xy, _mm_load_ss(reinterpret_cast<const float*>(p + 8)), 0x20);
}
template <int n>
inline void StoreExactly(char* p, __m128 v) {
    if constexpr (n == 4) {
        _mm_storeu_ps(reinterpret_cast<float*>(p), v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
        if constexpr (n == 3) _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
    }
}

}  // namespace
}  // namespace array_simd
