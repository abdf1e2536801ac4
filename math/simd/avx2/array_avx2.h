// The array kernels shared by the AVX2 + FMA and AVX-512 array forms: the arithmetic of the
// AVX2 + FMA single operations in the same order, on a register of lanes (one element per
// lane, one register per component), so every element is bit for bit what the single
// operation gives. V is __m256 here and __m512 in the AVX-512 folder; the overloads below
// are the only place the two differ.
//
// Internal linkage throughout, as in avx2_common.h: these are compiled with different
// instruction sets in each folder.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "math/vantor_math.h"

namespace array_simd {
namespace {

inline __m256 Fma(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
inline __m256 Mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256 Add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline void Splat(const float* f, __m256* v) { *v = _mm256_set1_ps(*f); }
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
inline void Splat(const float* f, __m512* v) { *v = _mm512_set1_ps(*f); }
inline __m512 DivideUnlessNearOne(__m512 t, __m512 w) {
    const __m512 d = _mm512_sub_ps(w, _mm512_set1_ps(1.0f));
    const __mmask16 near = _mm512_cmp_ps_mask(d, _mm512_set1_ps(-0x1p-23f), _CMP_GE_OQ) &
                           _mm512_cmp_ps_mask(d, _mm512_set1_ps(0x1p-23f), _CMP_LE_OQ);
    return _mm512_mask_blend_ps(near, _mm512_div_ps(t, w), t);
}
#endif

// The register of N lanes (a template argument of its own: the vector types' attributes do
// not survive as template arguments).
template <int N>
struct Lanes;
template <>
struct Lanes<8> {
    using type = __m256;
};
#ifdef __AVX512F__
template <>
struct Lanes<16> {
    using type = __m512;
};
#endif

// The matrix, each element broadcast once per call.
template <int N>
struct Broadcast {
    using V = typename Lanes<N>::type;
    V e[4][4];
    explicit Broadcast(const Mat4* m) {
        float f[16];
        std::memcpy(f, m, sizeof f);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) Splat(&f[r * 4 + c], &e[r][c]);
    }
};

// The kernels: in[] holds the input's components, r[] receives the result's.

// fma(x, R1, fma(y, R2, R4)), as Vec2Transform_AVX2FMA.
template <int N, typename V = typename Lanes<N>::type>
inline void Vec2Point(const Broadcast<N>& b, const V* in, V* r) {
    for (int c = 0; c < 4; ++c) r[c] = Fma(in[0], b.e[0][c], Fma(in[1], b.e[1][c], b.e[3][c]));
}
// fma(z, R3, fma(y, R2, fma(x, R1, R4))), as Vec3Transform_AVX2FMA.
template <int N, typename V = typename Lanes<N>::type>
inline void Vec3Point(const Broadcast<N>& b, const V* in, V* r) {
    for (int c = 0; c < 4; ++c)
        r[c] = Fma(in[2], b.e[2][c], Fma(in[1], b.e[1][c], Fma(in[0], b.e[0][c], b.e[3][c])));
}
// fma(y, R2, x R1) + fma(w, R4, z R3), as Vec4Transform_AVX2FMA.
template <int N, typename V = typename Lanes<N>::type>
inline void Vec4Point(const Broadcast<N>& b, const V* in, V* r) {
    for (int c = 0; c < 4; ++c)
        r[c] = Add(Fma(in[1], b.e[1][c], Mul(in[0], b.e[0][c])),
                   Fma(in[3], b.e[3][c], Mul(in[2], b.e[2][c])));
}
template <int N, typename V = typename Lanes<N>::type>
inline void Vec2Coord(const Broadcast<N>& b, const V* in, V* r) {
    V t[4];
    Vec2Point(b, in, t);
    for (int c = 0; c < 2; ++c) r[c] = DivideUnlessNearOne(t[c], t[3]);
}
template <int N, typename V = typename Lanes<N>::type>
inline void Vec3Coord(const Broadcast<N>& b, const V* in, V* r) {
    V t[4];
    Vec3Point(b, in, t);
    for (int c = 0; c < 3; ++c) r[c] = DivideUnlessNearOne(t[c], t[3]);
}
// fma(y, R2, x R1), as Vec2TransformNormal_AVX2FMA.
template <int N, typename V = typename Lanes<N>::type>
inline void Vec2Normal(const Broadcast<N>& b, const V* in, V* r) {
    for (int c = 0; c < 2; ++c) r[c] = Fma(in[1], b.e[1][c], Mul(in[0], b.e[0][c]));
}
// fma(z, R3, fma(y, R2, x R1)), as Vec3TransformNormal_AVX2FMA.
template <int N, typename V = typename Lanes<N>::type>
inline void Vec3Normal(const Broadcast<N>& b, const V* in, V* r) {
    for (int c = 0; c < 3; ++c)
        r[c] = Fma(in[2], b.e[2][c], Fma(in[1], b.e[1][c], Mul(in[0], b.e[0][c])));
}

// Lane offsets of eight elements, in bytes, for the gathers: 0, s, ..., 7s.
inline __m256i Offsets8(uint32_t stride) {
    return _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                              _mm256_set1_epi32(static_cast<int>(stride)));
}

// Component c (c < kIn) of eight elements from p, p + s, ..., p + 7s.
template <int kIn>
inline void Gather8(const char* p, __m256i offsets, __m256* in) {
    for (int c = 0; c < kIn; ++c)
        in[c] = _mm256_i32gather_ps(reinterpret_cast<const float*>(p + 4 * c), offsets, 1);
}

// Eight results, one register per component, back to elements: a 4 x 4 transpose in each
// half, then exactly kOut floats per element.
template <int kOut>
inline void Scatter8(char* q, size_t stride, const __m256* r) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 x = r[0], y = kOut > 1 ? r[1] : zero;
    const __m256 z = kOut > 2 ? r[2] : zero, w = kOut > 3 ? r[3] : zero;
    const __m256 t0 = _mm256_unpacklo_ps(x, y), t1 = _mm256_unpacklo_ps(z, w);
    const __m256 t2 = _mm256_unpackhi_ps(x, y), t3 = _mm256_unpackhi_ps(z, w);
    const __m256 e[4] = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)),
                         _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)),
                         _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)),
                         _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
    for (int j = 0; j < 4; ++j) {
        const __m128 lo = _mm256_castps256_ps128(e[j]), hi = _mm256_extractf128_ps(e[j], 1);
        if constexpr (kOut == 4) {
            _mm_storeu_ps(reinterpret_cast<float*>(q + stride * j), lo);
            _mm_storeu_ps(reinterpret_cast<float*>(q + stride * (j + 4)), hi);
        } else {
            _mm_storel_pi(reinterpret_cast<__m64*>(q + stride * j), lo);
            _mm_storel_pi(reinterpret_cast<__m64*>(q + stride * (j + 4)), hi);
            if constexpr (kOut == 3) {
                _mm_store_ss(reinterpret_cast<float*>(q + stride * j + 8), _mm_movehl_ps(lo, lo));
                _mm_store_ss(reinterpret_cast<float*>(q + stride * (j + 4) + 8),
                             _mm_movehl_ps(hi, hi));
            }
        }
    }
}

// Whether every lane offset of a block of `lanes` elements fits the gathers' signed 32-bit
// indices; larger strides go element by element.
inline bool GatherReaches(uint32_t stride, int lanes) {
    return static_cast<uint64_t>(stride) * (lanes - 1) <= 0x7fffffffu;
}

}  // namespace
}  // namespace array_simd
