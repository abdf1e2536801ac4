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

inline void Set1(float f, __m256* v) { *v = _mm256_set1_ps(f); }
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
// t / w where w is not within 2^-23 of 1 (NaN included), t itself where it is: |w - 1|
// compared once (a NaN compares false).
inline __m256 DivideUnlessNearOne(__m256 t, __m256 w) {
    const __m256 d =
        _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(w, _mm256_set1_ps(1.0f)));
    const __m256 near = _mm256_cmp_ps(d, _mm256_set1_ps(0x1p-23f), _CMP_LE_OQ);
    return _mm256_blendv_ps(_mm256_div_ps(t, w), t, near);
}

#ifdef __AVX512F__
inline void Set1(float f, __m512* v) { *v = _mm512_set1_ps(f); }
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
    const __m512 d = _mm512_abs_ps(_mm512_sub_ps(w, _mm512_set1_ps(1.0f)));
    const __mmask16 near = _mm512_cmp_ps_mask(d, _mm512_set1_ps(0x1p-23f), _CMP_LE_OQ);
    return _mm512_mask_div_ps(t, __mmask16(~near), t, w);  // lanes near 1 keep t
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

// The same arithmetic on components, for packed arrays: x, y, z (and w) each hold one
// component of several elements, one element per lane, and every matrix element is
// broadcast to a register of its own. Component c of an element is computed exactly as the
// lane kernels above compute lane c, so the results are the same bits.
template <int E>
struct Broadcast {
    using V = typename Lanes<E>::type;
    V e[4][4];
    explicit Broadcast(const Mat4* m) {
        float f[16];
        std::memcpy(f, m, sizeof f);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) Set1(f[4 * r + c], &e[r][c]);
    }
};
// fma(z, m3c, fma(y, m2c, fma(x, m1c, m4c))): component c of Vec3Point.
template <int E, typename V = typename Lanes<E>::type>
inline V PointComponent(const Broadcast<E>& m, V x, V y, V z, int c) {
    return Fma(z, m.e[2][c], Fma(y, m.e[1][c], Fma(x, m.e[0][c], m.e[3][c])));
}
// fma(z, m3c, fma(y, m2c, x m1c)): component c of Vec3Normal.
template <int E, typename V = typename Lanes<E>::type>
inline V NormalComponent(const Broadcast<E>& m, V x, V y, V z, int c) {
    return Fma(z, m.e[2][c], Fma(y, m.e[1][c], Mul(x, m.e[0][c])));
}
// Vec3Coord: the point's x, y, z divided by its w unless w is within 2^-23 of 1.
template <int E, typename V = typename Lanes<E>::type>
inline void Coord3(const Broadcast<E>& m, V* x, V* y, V* z) {
    const V w = PointComponent<E>(m, *x, *y, *z, 3);
    const V tx = PointComponent<E>(m, *x, *y, *z, 0), ty = PointComponent<E>(m, *x, *y, *z, 1);
    const V tz = PointComponent<E>(m, *x, *y, *z, 2);
    *x = DivideUnlessNearOne(tx, w);
    *y = DivideUnlessNearOne(ty, w);
    *z = DivideUnlessNearOne(tz, w);
}
template <int E, typename V = typename Lanes<E>::type>
inline void Normal3(const Broadcast<E>& m, V* x, V* y, V* z) {
    const V nx = NormalComponent<E>(m, *x, *y, *z, 0), ny = NormalComponent<E>(m, *x, *y, *z, 1);
    *z = NormalComponent<E>(m, *x, *y, *z, 2);
    *x = nx;
    *y = ny;
}

// Eight packed Vec3 (24 floats in a, b, c) to their x, y and z, and back: each component
// takes its floats from fixed, distinct positions of the three registers, so two blends put
// them into one register and one permute in order.
inline void Deinterleave3(__m256 a, __m256 b, __m256 c, __m256* x, __m256* y, __m256* z) {
    *x = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(a, b, 0x92), c, 0x24),
                                  _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    *y = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(a, b, 0x24), c, 0x49),
                                  _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    *z = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(a, b, 0x49), c, 0x92),
                                  _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}
inline void Interleave3(__m256 x, __m256 y, __m256 z, __m256* a, __m256* b, __m256* c) {
    const __m256 px = _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    const __m256 py = _mm256_permutevar8x32_ps(y, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
    const __m256 pz = _mm256_permutevar8x32_ps(z, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    *a = _mm256_blend_ps(_mm256_blend_ps(px, py, 0x92), pz, 0x24);
    *b = _mm256_blend_ps(_mm256_blend_ps(px, py, 0x24), pz, 0x49);
    *c = _mm256_blend_ps(_mm256_blend_ps(px, py, 0x49), pz, 0x92);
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
