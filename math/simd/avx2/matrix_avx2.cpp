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

Mat4* Mat4Multiply_AVX2FMA(Mat4* out, const Mat4* a, const Mat4* b) {
    return Store(out, Product(a, b));
}

Mat4* Mat4MultiplyTranspose_AVX2FMA(Mat4* out, const Mat4* a, const Mat4* b) {
    Rows4 m = Product(a, b);
    Transpose(&m);
    return Store(out, m);
}

Mat4* Mat4Transpose_AVX2FMA(Mat4* out, const Mat4* m) {
    Rows4 t = {{Row(m, 0), Row(m, 1), Row(m, 2), Row(m, 3)}};
    Transpose(&t);
    return Store(out, t);
}

// The rotations write the same elements as the portable code, signs of zero included: the
// constant rows hold +0, and -s is the negated float.
Mat4* Mat4RotationX_AVX2FMA(Mat4* out, float angle) {
    const CosSin t = CosSinOf(angle);
    StoreRow(out, 0, _mm_setr_ps(1, 0, 0, 0));
    StoreRow(out, 1, _mm_setr_ps(0, t.c, t.s, 0));
    StoreRow(out, 2, _mm_setr_ps(0, -t.s, t.c, 0));
    StoreRow(out, 3, _mm_setr_ps(0, 0, 0, 1));
    return out;
}

Mat4* Mat4RotationY_AVX2FMA(Mat4* out, float angle) {
    const CosSin t = CosSinOf(angle);
    StoreRow(out, 0, _mm_setr_ps(t.c, 0, -t.s, 0));
    StoreRow(out, 1, _mm_setr_ps(0, 1, 0, 0));
    StoreRow(out, 2, _mm_setr_ps(t.s, 0, t.c, 0));
    StoreRow(out, 3, _mm_setr_ps(0, 0, 0, 1));
    return out;
}

Mat4* Mat4RotationZ_AVX2FMA(Mat4* out, float angle) {
    const CosSin t = CosSinOf(angle);
    StoreRow(out, 0, _mm_setr_ps(t.c, t.s, 0, 0));
    StoreRow(out, 1, _mm_setr_ps(-t.s, t.c, 0, 0));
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
    Vec3Normalize_AVX2FMA(&n, &n);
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
