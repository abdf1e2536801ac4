// Matrix operations of the AVX2 + FMA set.
//
// What differs from matrix.cpp: single-precision arithmetic with explicit fused
// multiply-adds (a product element is within 2 ulps of the largest of its four terms); the
// products run two rows per 256-bit register; sines and cosines come from the set's own
// kernel (kernels_avx2.h: within 2 ulps plus 2^-26); the compound operations call this
// set's building blocks directly instead of going back through the table.
#include <cmath>

#include "avx2_common.h"
#include "kernels_avx2.h"
#include "math/impl.h"

using namespace avx2;

namespace {

// Rows i and i + 1 of a x b, from the two rows of a in one register and b's rows each
// broadcast to both halves: (a_i1 b1 + a_i2 b2) + (a_i3 b3 + a_i4 b4).
inline __m256 TwoRows(__m256 a, const __m256 b[4]) {
    const __m256 lo = _mm256_fmadd_ps(_mm256_permute_ps(a, 0x55), b[1],
                                      _mm256_mul_ps(_mm256_permute_ps(a, 0x00), b[0]));
    const __m256 hi = _mm256_fmadd_ps(_mm256_permute_ps(a, 0xff), b[3],
                                      _mm256_mul_ps(_mm256_permute_ps(a, 0xaa), b[2]));
    return _mm256_add_ps(lo, hi);
}

struct Rows4 {
    __m128 r[4];
};

// The product a x b as four rows, every input read before anything is written.
inline Rows4 Product(const Mat4* a, const Mat4* b) {
    const __m256 B[4] = {_mm256_broadcast_ps(reinterpret_cast<const __m128*>(&b->_11)),
                         _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&b->_21)),
                         _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&b->_31)),
                         _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&b->_41))};
    const __m256 r01 = TwoRows(_mm256_loadu_ps(&a->_11), B);
    const __m256 r23 = TwoRows(_mm256_loadu_ps(&a->_31), B);
    return {{_mm256_castps256_ps128(r01), _mm256_extractf128_ps(r01, 1),
             _mm256_castps256_ps128(r23), _mm256_extractf128_ps(r23, 1)}};
}

inline void Transpose(Rows4* m) { _MM_TRANSPOSE4_PS(m->r[0], m->r[1], m->r[2], m->r[3]); }

inline Mat4* Store(Mat4* out, const Rows4& m) {
    for (int i = 0; i < 4; ++i) StoreRow(out, i, m.r[i]);
    return out;
}

// (c, s) of one angle.
struct CosSin {
    float c, s;
};
inline CosSin CosSinOf(float angle) {
    const SinCos4 t = SinCos_AVX2FMA(_mm_set_ss(angle));
    return {_mm_cvtss_f32(t.cos), _mm_cvtss_f32(t.sin)};
}

}  // namespace

// Stored as two 256-bit halves: a product chained in place (CombineTransforms' c = c x p)
// then loads each half whole from one store instead of stalling on two.
Mat4* Mat4Multiply_AVX2FMA(Mat4* out, const Mat4* a, const Mat4* b) {
    const Rows4 m = Product(a, b);
    _mm256_storeu_ps(&out->_11, _mm256_set_m128(m.r[1], m.r[0]));
    _mm256_storeu_ps(&out->_31, _mm256_set_m128(m.r[3], m.r[2]));
    return out;
}

Mat4* Mat4MultiplyTranspose_AVX2FMA(Mat4* out, const Mat4* a, const Mat4* b) {
    Rows4 m = Product(a, b);
    Transpose(&m);
    return Store(out, m);
}

// Rows 0-1 and 2-3 in two 256-bit registers; interleaving them gives, per 128-bit half,
// (a0 c0 a1 c1 | b0 d0 b1 d1) and (a2 c2 a3 c3 | b2 d2 b3 d3), and one lane permutation
// each puts the columns in order: two loads, four shuffles, two stores. The whole matrix
// is read before anything is written, so out may be m.
Mat4* Mat4Transpose_AVX2FMA(Mat4* out, const Mat4* m) {
    const __m256 r01 = _mm256_loadu_ps(&m->_11), r23 = _mm256_loadu_ps(&m->_31);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256 c01 = _mm256_permutevar8x32_ps(_mm256_unpacklo_ps(r01, r23), order);
    const __m256 c23 = _mm256_permutevar8x32_ps(_mm256_unpackhi_ps(r01, r23), order);
    _mm256_storeu_ps(&out->_11, c01);
    _mm256_storeu_ps(&out->_31, c23);
    return out;
}

// The rotations write the same elements as the portable code, signs of zero included: the
// constant rows and the zeros are +0, and -s is the negated float. The rows are put
// together from one vector (c, -s, c, s) by a permutation and a blend each.
namespace {

// One angle's (c, -s, c, s): SinCos_AVX2FMA's computation, bit for bit, with the sine and
// the cosine in alternate lanes of one polynomial (the sine lanes run s3, s2, s1 where the
// cosine lanes run c3 to -1/2, and the last step multiplies by r z instead of z and adds r
// instead of 1). Odd k swaps neighbouring lanes; bit 1 of k + (1, 2, 1, 0) gives each
// lane's sign (the 2 negates lane 1's sine), the sine lanes' combined with the angle's.
inline __m128 CosMinusSinCosSin(float angle) {
    using namespace avx2_kernel;
    const __m128 x = _mm_set1_ps(angle);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(signBit, x);
    if (!(_mm_cvtss_f32(a) <= kLargestReduced)) {  // large, infinite or NaN: the C library
        const SinCos4 t = SinCos_AVX2FMA(x);
        return _mm_blend_ps(t.cos, _mm_xor_ps(t.sin, _mm_setr_ps(0, -0.0f, 0, 0)), 0xa);
    }
    const __m128 k = _mm_round_ps(_mm_mul_ps(a, _mm_set1_ps(kTwoOverPi)),
                                  _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m128 r = Fnma(k, _mm_set1_ps(kPiHalf1), a);
    r = Fnma(k, _mm_set1_ps(kPiHalf2), r);
    r = Fnma(k, _mm_set1_ps(kPiHalf3), r);
    const __m128 z = _mm_mul_ps(r, r);
    __m128 p = Fma(_mm_setr_ps(kC3, 0, kC3, 0), z, _mm_setr_ps(kC2, kS3, kC2, kS3));
    p = Fma(p, z, _mm_setr_ps(kC1, kS2, kC1, kS2));
    p = Fma(p, z, _mm_setr_ps(-0.5f, kS1, -0.5f, kS1));
    const __m128 last = _mm_blend_ps(z, _mm_mul_ps(z, r), 0xa);     // z, rz, z, rz
    const __m128 offset = _mm_blend_ps(_mm_set1_ps(1.0f), r, 0xa);  // 1, r, 1, r
    __m128 v = Fma(p, last, offset);                                // C, S, C, S
    const __m128i q = _mm_cvtps_epi32(k);
    const __m128 odd = _mm_castsi128_ps(_mm_slli_epi32(q, 31));
    v = _mm_blendv_ps(v, _mm_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1)), odd);
    __m128 sign =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(q, _mm_setr_epi32(1, 2, 1, 0)), 30));
    sign = _mm_xor_ps(sign, _mm_and_ps(x, _mm_setr_ps(0, -0.0f, 0, -0.0f)));
    return _mm_xor_ps(v, _mm_and_ps(sign, signBit));
}
// Lanes of `mask` (bit i for lane i) from v, +0 elsewhere.
template <int mask>
inline __m128 Only(__m128 v) {
    return _mm_blend_ps(_mm_setzero_ps(), v, mask);
}
// v with the lanes picked by _MM_SHUFFLE(d, c, b, a).
template <int order>
inline __m128 Pick(__m128 v) {
    return _mm_permute_ps(v, order);
}

}  // namespace

// Rows (1, 0, 0, 0), (0, c, s, 0), (0, -s, c, 0), (0, 0, 0, 1).
Mat4* Mat4RotationX_AVX2FMA(Mat4* out, float angle) {
    const __m128 cs = CosMinusSinCosSin(angle);  // c, -s, c, s
    StoreRow(out, 0, _mm_setr_ps(1, 0, 0, 0));
    StoreRow(out, 1, Only<0x6>(Pick<_MM_SHUFFLE(0, 3, 2, 0)>(cs)));
    StoreRow(out, 2, Only<0x6>(cs));
    StoreRow(out, 3, _mm_setr_ps(0, 0, 0, 1));
    return out;
}

// Rows (c, 0, -s, 0), (0, 1, 0, 0), (s, 0, c, 0), (0, 0, 0, 1).
Mat4* Mat4RotationY_AVX2FMA(Mat4* out, float angle) {
    const __m128 cs = CosMinusSinCosSin(angle);  // c, -s, c, s
    StoreRow(out, 0, Only<0x5>(Pick<_MM_SHUFFLE(0, 1, 0, 0)>(cs)));
    StoreRow(out, 1, _mm_setr_ps(0, 1, 0, 0));
    StoreRow(out, 2, Only<0x5>(Pick<_MM_SHUFFLE(0, 2, 0, 3)>(cs)));
    StoreRow(out, 3, _mm_setr_ps(0, 0, 0, 1));
    return out;
}

// Rows (c, s, 0, 0), (-s, c, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1).
Mat4* Mat4RotationZ_AVX2FMA(Mat4* out, float angle) {
    const __m128 cs = CosMinusSinCosSin(angle);  // c, -s, c, s
    StoreRow(out, 0, Only<0x3>(Pick<_MM_SHUFFLE(0, 0, 3, 0)>(cs)));
    StoreRow(out, 1, Only<0x3>(Pick<_MM_SHUFFLE(0, 0, 0, 1)>(cs)));
    StoreRow(out, 2, _mm_setr_ps(0, 0, 1, 0));
    StoreRow(out, 3, _mm_setr_ps(0, 0, 0, 1));
    return out;
}

Mat4* Mat4Scaling_AVX2FMA(Mat4* out, float sx, float sy, float sz) {
    StoreRow(out, 0, _mm_setr_ps(sx, 0, 0, 0));
    StoreRow(out, 1, _mm_setr_ps(0, sy, 0, 0));
    StoreRow(out, 2, _mm_setr_ps(0, 0, sz, 0));
    StoreRow(out, 3, _mm_setr_ps(0, 0, 0, 1));
    return out;
}

Mat4* Mat4Translation_AVX2FMA(Mat4* out, float x, float y, float z) {
    StoreRow(out, 0, _mm_setr_ps(1, 0, 0, 0));
    StoreRow(out, 1, _mm_setr_ps(0, 1, 0, 0));
    StoreRow(out, 2, _mm_setr_ps(0, 0, 1, 0));
    StoreRow(out, 3, _mm_setr_ps(x, y, z, 1));
    return out;
}

// t n n^T + c I + s [n]x with t = 1 - c, n the axis normalised on a copy.
Mat4* Mat4RotationAxis_AVX2FMA(Mat4* out, const Vec3* axis, float angle) {
    Vec3 n = *axis;
    Vec3NormalizeDivided_AVX2FMA(&n, &n);
    const CosSin sc = CosSinOf(angle);
    const float x = n.x, y = n.y, z = n.z, s = sc.s, c = sc.c;
    const float t = 1.0f - c;
    const float tx = t * x, ty = t * y, tz = t * z;
    StoreRow(out, 0,
             _mm_setr_ps(std::fma(tx, x, c), std::fma(tx, y, s * z), std::fma(tx, z, -s * y), 0));
    StoreRow(out, 1,
             _mm_setr_ps(std::fma(tx, y, -s * z), std::fma(ty, y, c), std::fma(ty, z, s * x), 0));
    StoreRow(out, 2,
             _mm_setr_ps(std::fma(tx, z, s * y), std::fma(ty, z, -s * x), std::fma(tz, z, c), 0));
    StoreRow(out, 3, _mm_setr_ps(0, 0, 0, 1));
    return out;
}

Mat4* Mat4RotationQuat_AVX2FMA(Mat4* out, const Quat* q) {
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    const float x2 = x + x, y2 = y + y, z2 = z + z;
    const float xx = x * x2, yy = y * y2, zz = z * z2;
    StoreRow(out, 0,
             _mm_setr_ps(1.0f - (yy + zz), std::fma(x, y2, w * z2), std::fma(x, z2, -w * y2), 0));
    StoreRow(out, 1,
             _mm_setr_ps(std::fma(x, y2, -w * z2), 1.0f - (xx + zz), std::fma(y, z2, w * x2), 0));
    StoreRow(out, 2,
             _mm_setr_ps(std::fma(x, z2, w * y2), std::fma(y, z2, -w * x2), 1.0f - (xx + yy), 0));
    StoreRow(out, 3, _mm_setr_ps(0, 0, 0, 1));
    return out;
}

Mat4* Mat4RotationYawPitchRoll_AVX2FMA(Mat4* out, float yaw, float pitch, float roll) {
    Quat q;
    QuatRotationYawPitchRoll_AVX2FMA(&q, yaw, pitch, roll);
    return Mat4RotationQuat_AVX2FMA(out, &q);
}
