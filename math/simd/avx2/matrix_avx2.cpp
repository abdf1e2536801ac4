// Matrix operations of the AVX2 + FMA set.
//
// What differs from matrix.cpp: the products, rotations and the shadow and reflection run
// in single precision with explicit fused multiply-adds (a product element is within 2 ulps
// of the largest of its four terms), two rows per 256-bit register; the determinant, the
// inverse, the rotation of a quaternion and the composite builders run in double lanes and
// round once, as the portable code does; sines and cosines come from the set's own kernel
// (kernels_avx2.h: within 2 ulps plus 2^-26); the compound operations call this set's
// building blocks directly instead of going back through the table.
#include <cfloat>
#include <cmath>

#include "avx2_common.h"
#include "avx2_double.h"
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

// Rows (c, 0, -s, 0), (0, 1, 0, 0), (s, 0, c, 0), (0, 0, 0, 1), in two 256-bit stores.
Mat4* Mat4RotationY_AVX2FMA(Mat4* out, float angle) {
    const __m128 cs = CosMinusSinCosSin(angle);  // c, -s, c, s
    const __m128 r0 = Only<0x5>(Pick<_MM_SHUFFLE(0, 1, 0, 0)>(cs));
    const __m128 r2 = Only<0x5>(Pick<_MM_SHUFFLE(0, 2, 0, 3)>(cs));
    _mm256_storeu_ps(&out->_11, _mm256_set_m128(_mm_setr_ps(0, 1, 0, 0), r0));
    _mm256_storeu_ps(&out->_31, _mm256_set_m128(_mm_setr_ps(0, 0, 0, 1), r2));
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

// Two 256-bit stores: rows 0-1 (sx, 0, 0, 0 | 0, sy, 0, 0) and rows 2-3 (0, 0, sz, 0 |
// 0, 0, 0, 1), each scale moved into place by one permutation of a zero-extended scalar.
Mat4* Mat4Scaling_AVX2FMA(Mat4* out, float sx, float sy, float sz) {
    const __m128 y = _mm_permute_ps(_mm_set_ss(sy), _MM_SHUFFLE(1, 1, 0, 1));
    const __m128 z = _mm_permute_ps(_mm_set_ss(sz), _MM_SHUFFLE(1, 0, 1, 1));
    _mm256_storeu_ps(&out->_11, _mm256_set_m128(y, _mm_set_ss(sx)));
    _mm256_storeu_ps(&out->_31, _mm256_set_m128(_mm_setr_ps(0, 0, 0, 1), z));
    return out;
}

Mat4* Mat4Translation_AVX2FMA(Mat4* out, float x, float y, float z) {
    StoreRow(out, 0, _mm_setr_ps(1, 0, 0, 0));
    StoreRow(out, 1, _mm_setr_ps(0, 1, 0, 0));
    StoreRow(out, 2, _mm_setr_ps(0, 0, 1, 0));
    StoreRow(out, 3, _mm_setr_ps(x, y, z, 1));
    return out;
}

// t n n^T + c I + s [n]x with t = 1 - c, n the axis normalised on a copy. The common case
// in vectors: the axis over its correctly rounded root (Vec3NormalizeDivided_AVX2FMA's
// arithmetic when clear of the guards) beside the one-vector sine-cosine; row i is
// (t n_i) n + (c I + s [n]x)_i, each element one fused step, the symmetric products t x y,
// t x z and t y z formed once as tx y, tx z, ty z in both places. Axes near the guards and
// angles the kernel hands to the C library take the scalar path.
Mat4* Mat4RotationAxis_AVX2FMA(Mat4* out, const Vec3* axis, float angle) {
    const __m128 v = LoadVec3(axis);
    const __m128 q = SquaresSum4(v);
    if (ClearOfGuards(q) && std::fabs(angle) <= avx2_kernel::kLargestReduced) {
        const __m128 n = _mm_div_ps(v, _mm_sqrt_ps(q));  // x, y, z, 0
        const __m128 sc = avx2_kernel::SinOrCos<0x2>(angle);
        const __m128 s = Lane<0>(sc), c = Lane<1>(sc);
        const __m128 tn = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), c), n);  // tx, ty, tz, 0
        // sx, sy, sz, +0: lane 3 feeds the rows' last elements, +0 whatever the sign of s.
        const __m128 sn = _mm_blend_ps(_mm_setzero_ps(), _mm_mul_ps(s, n), 0x7);
        // c I + s [n]x by rows: (c, sz, -sy, 0), (-sz, c, sx, 0), (sy, -sx, c, 0).
        const __m128 a0 = _mm_xor_ps(_mm_blend_ps(Pick<_MM_SHUFFLE(3, 1, 2, 0)>(sn), c, 0x1),
                                     _mm_setr_ps(0, 0, -0.0f, 0));
        const __m128 a1 = _mm_xor_ps(_mm_blend_ps(Pick<_MM_SHUFFLE(3, 0, 1, 2)>(sn), c, 0x2),
                                     _mm_setr_ps(-0.0f, 0, 0, 0));
        const __m128 a2 = _mm_xor_ps(_mm_blend_ps(Pick<_MM_SHUFFLE(3, 2, 0, 1)>(sn), c, 0x4),
                                     _mm_setr_ps(0, -0.0f, 0, 0));
        const __m128 r0 = Fma(Lane<0>(tn), n, a0);  // tx (x, y, z)
        const __m128 r1 = Fma(Pick<_MM_SHUFFLE(3, 1, 1, 0)>(tn), Pick<_MM_SHUFFLE(3, 2, 1, 1)>(n),
                              a1);                  // (tx y, ty y, ty z)
        const __m128 r2 = Fma(tn, Lane<2>(n), a2);  // (tx z, ty z, tz z)
        _mm256_storeu_ps(&out->_11, _mm256_set_m128(r1, r0));
        _mm256_storeu_ps(&out->_31, _mm256_set_m128(_mm_setr_ps(0, 0, 0, 1), r2));
        return out;
    }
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

// ---- Operations computed in double lanes ------------------------------------------------
//
// Determinant, inverse, the rotation of a quaternion and the two composite builders run in
// double (avx2_double.h) and round each element once, as the portable code does; its
// guards and failures are kept. The shadow and the reflection work in float from the plane
// this set's PlaneNormalize gives (same guards as the portable one).
namespace {

// The three lane orders of a row that the cofactor expansions use: i1 = (2, 2, 1, 1),
// i2 = (1, 0, 0, 0), j1 = (3, 3, 3, 2).
struct Picks {
    __m256d i1, i2, j1;
};
inline Picks PicksOf(__m256d r) {
    return {PermD<2, 2, 1, 1>(r), PermD<1, 0, 0, 0>(r), PermD<3, 3, 3, 2>(r)};
}

// The six 2 x 2 minors of two rows p (above) and q, in the lane orders the cofactors take
// them: for rows 3 and 4, with cij = m3i m4j - m4i m3j, x = (c34, c34, c24, c23),
// y = (c24, c14, c14, c13), z = (c23, c13, c12, c12). Each is a b - c d with c d exact in
// double: rounded once, as the portable code's difference of two exact products.
struct Minors {
    __m256d x, y, z;
};
inline __m256d Minor(__m256d a, __m256d b, __m256d c, __m256d d) {
    return _mm256_fmsub_pd(a, b, _mm256_mul_pd(c, d));
}
inline Minors MinorsOf(const Picks& p, const Picks& q) {
    return {Minor(p.i1, q.j1, q.i1, p.j1), Minor(p.i2, q.j1, q.i2, p.j1),
            Minor(p.i2, q.i1, q.i2, p.i1)};
}

// The cofactors of the row paired with row r, before their signs: r_i2 x - r_i1 y + r_j1 z.
// With r = row 2 and the minors of rows 3 and 4 these are C11, -C12, C13, -C14.
inline __m256d CofactorRow(const Picks& r, const Minors& m) {
    return _mm256_fmadd_pd(r.j1, m.z, _mm256_fnmadd_pd(r.i1, m.y, _mm256_mul_pd(r.i2, m.x)));
}

inline __m256d EvenSigns() { return SignsD(false, true, false, true); }
inline __m256d OddSigns() { return SignsD(true, false, true, false); }

// k + (a b + c d), c d exact: one rounding for the sum of two products of floats.
inline __m256d TwoProducts(__m256d a, __m256d b, __m256d c, __m256d d, __m256d k) {
    return _mm256_add_pd(k, _mm256_fmadd_pd(a, b, _mm256_mul_pd(c, d)));
}

// The rotation block of q, from the doubled components as the portable code forms it:
// row 1 = (1 - (y 2y + z 2z), x 2y + w 2z, x 2z - w 2y), and so on. The constant is -0 off
// the diagonal, so that a zero sum keeps its sign.
inline Rows3D RotationD(const Quat* q) {
    const __m256d v = Widen(Load4(q)), v2 = _mm256_add_pd(v, v);
    const __m256d r0 = TwoProducts(FlipD(PermD<1, 0, 0, 3>(v), SignsD(true, false, false, false)),
                                   PermD<1, 1, 2, 3>(v2),
                                   FlipD(PermD<2, 3, 3, 3>(v), SignsD(true, false, true, false)),
                                   PermD<2, 2, 1, 3>(v2), _mm256_setr_pd(1, -0.0, -0.0, 0));
    const __m256d r1 = TwoProducts(FlipD(PermD<0, 0, 1, 3>(v), SignsD(false, true, false, false)),
                                   PermD<1, 0, 2, 3>(v2),
                                   FlipD(PermD<3, 2, 3, 3>(v), SignsD(true, true, false, false)),
                                   PermD<2, 2, 0, 3>(v2), _mm256_setr_pd(-0.0, 1, -0.0, 0));
    const __m256d r2 = TwoProducts(FlipD(PermD<0, 1, 0, 3>(v), SignsD(false, false, true, false)),
                                   PermD<2, 2, 0, 3>(v2),
                                   FlipD(PermD<3, 3, 1, 3>(v), SignsD(false, true, true, false)),
                                   PermD<1, 0, 1, 3>(v2), _mm256_setr_pd(-0.0, -0.0, 1, 0));
    return {{r0, r1, r2}};
}

// diag(s.x, s.y, s.z) from s's lanes, +0 elsewhere.
inline Rows3D DiagonalD(__m256d s) {
    const __m256d zero = _mm256_setzero_pd();
    return {{_mm256_blend_pd(zero, s, 0x1), _mm256_blend_pd(zero, s, 0x2),
             _mm256_blend_pd(zero, s, 0x4)}};
}

// r' x diag(s) x r: row i is the sum over k of r_ki (s_k r_k).
template <int i>
inline __m256d ScaledAlongRow(const Rows3D& r, const Rows3D& sr) {
    return _mm256_fmadd_pd(
        LaneD<i>(r.r[2]), sr.r[2],
        _mm256_fmadd_pd(LaneD<i>(r.r[1]), sr.r[1], _mm256_mul_pd(LaneD<i>(r.r[0]), sr.r[0])));
}
inline Rows3D ScaledAlong(const Rows3D& r, __m256d s) {
    const Rows3D sr = {{_mm256_mul_pd(LaneD<0>(s), r.r[0]), _mm256_mul_pd(LaneD<1>(s), r.r[1]),
                        _mm256_mul_pd(LaneD<2>(s), r.r[2])}};
    return {{ScaledAlongRow<0>(r, sr), ScaledAlongRow<1>(r, sr), ScaledAlongRow<2>(r, sr)}};
}

// The plane as this set's PlaneNormalize gives it, its common case inline: the same
// arithmetic, so the same bits.
inline __m128 NormalizedPlane(const Plane* plane) {
    const __m128 v = Load4(plane);
    const __m128 s = SquaresSum4(_mm_blend_ps(v, _mm_setzero_ps(), 0x8));
    if (ClearOfGuards(s)) return DividedBySqrt(v, s);
    Plane p;
    PlaneNormalize_AVX2FMA(&p, plane);
    return Load4(&p);
}

inline __m256d Negated(__m256d v) { return FlipD(v, _mm256_set1_pd(-0.0)); }

// The affine matrix with 3 x 3 block m and fourth row (t, 1), each element rounded once.
inline Mat4* StoreAffine(Mat4* out, const Rows3D& m, __m256d t) {
    for (int i = 0; i < 3; ++i) StoreRowD(out, i, m.r[i], 0.0f);
    StoreRowD(out, 3, t, 1.0f);
    return out;
}

}  // namespace

// Expansion along the first row, the cofactors from row 2 and the minors of rows 3 and 4.
float Mat4Determinant_AVX2FMA(const Mat4* m) {
    const Minors low = MinorsOf(PicksOf(RowD(m, 2)), PicksOf(RowD(m, 3)));
    const __m256d cofactors = FlipD(CofactorRow(PicksOf(RowD(m, 1)), low), EvenSigns());
    return static_cast<float>(SumD(_mm256_mul_pd(RowD(m, 0), cofactors)));
}

// The sixteen cofactors in double, the determinant along the first row; fails (out
// untouched) when the determinant is not finite, its reciprocal rounded to float is not
// finite, or an element of the inverse is not finite in float, as the portable code does.
// The determinant is reported before the test. Everything is read before out is written.
Mat4* Mat4Inverse_AVX2FMA(Mat4* out, float* determinant, const Mat4* m) {
    const __m256d first = RowD(m, 0);
    const Picks p1 = PicksOf(first), p2 = PicksOf(RowD(m, 1));
    const Picks p3 = PicksOf(RowD(m, 2)), p4 = PicksOf(RowD(m, 3));
    const Minors low = MinorsOf(p3, p4), high = MinorsOf(p1, p2);
    const __m256d c1 = FlipD(CofactorRow(p2, low), EvenSigns());
    const __m256d c2 = FlipD(CofactorRow(p1, low), OddSigns());
    const __m256d c3 = FlipD(CofactorRow(p4, high), EvenSigns());
    const __m256d c4 = FlipD(CofactorRow(p3, high), OddSigns());
    const double det = SumD(_mm256_mul_pd(first, c1));
    if (determinant) *determinant = static_cast<float>(det);
    const double inv = 1.0 / det;
    if (!std::isfinite(det) || !std::isfinite(static_cast<float>(inv))) return nullptr;

    // Cofactor row i times 1/det, rounded to float, becomes column i of out.
    const __m256d k = _mm256_set1_pd(inv);
    const __m256 r01 = _mm256_set_m128(Narrow(_mm256_mul_pd(c2, k)), Narrow(_mm256_mul_pd(c1, k)));
    const __m256 r23 = _mm256_set_m128(Narrow(_mm256_mul_pd(c4, k)), Narrow(_mm256_mul_pd(c3, k)));
    const __m256 signBit = _mm256_set1_ps(-0.0f), largest = _mm256_set1_ps(FLT_MAX);
    const __m256 finite =
        _mm256_and_ps(_mm256_cmp_ps(_mm256_andnot_ps(signBit, r01), largest, _CMP_LE_OQ),
                      _mm256_cmp_ps(_mm256_andnot_ps(signBit, r23), largest, _CMP_LE_OQ));
    if (_mm256_movemask_ps(finite) != 0xff) return nullptr;
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    _mm256_storeu_ps(&out->_11, _mm256_permutevar8x32_ps(_mm256_unpacklo_ps(r01, r23), order));
    _mm256_storeu_ps(&out->_31, _mm256_permutevar8x32_ps(_mm256_unpackhi_ps(r01, r23), order));
    return out;
}

Mat4* Mat4RotationQuat_AVX2FMA(Mat4* out, const Quat* q) {
    return StoreAffine(out, RotationD(q), _mm256_setzero_pd());
}

// The portable composition, in double throughout: the scaling block Rs' S Rs (or S), its
// centre c as the fourth row c - c M, then the rotation about its centre and the
// translation added to the fourth row. Absent arguments follow the portable rules.
Mat4* Mat4Transformation_AVX2FMA(Mat4* out, const Vec3* scalingCenter, const Quat* scalingRotation,
                                 const Vec3* scaling, const Vec3* rotationCenter,
                                 const Quat* rotation, const Vec3* translation) {
    Rows3D m = DiagonalD(_mm256_set1_pd(1.0));
    __m256d t = _mm256_setzero_pd();
    if (scaling) {
        const __m256d s = Widen(LoadVec3(scaling));
        if (scalingRotation) {
            m = ScaledAlong(RotationD(scalingRotation), s);
            if (scalingCenter) {
                const __m256d c = Widen(LoadVec3(scalingCenter));
                t = _mm256_add_pd(Times3D(Negated(c), m), c);
            }
        } else {
            m = DiagonalD(s);
        }
    }
    if (rotation) {
        const Rows3D r = RotationD(rotation);
        if (rotationCenter) {
            const __m256d c = Widen(LoadVec3(rotationCenter));
            t = _mm256_add_pd(Times3D(_mm256_sub_pd(t, c), r), c);
        } else {
            t = Times3D(t, r);
        }
        m = scaling ? Times3D(m, r) : r;
    }
    if (translation) t = _mm256_add_pd(t, Widen(LoadVec3(translation)));
    return StoreAffine(out, m, t);
}

// s R (or s I), the fourth row c - c R for a rotation centre c, plus the translation.
Mat4* Mat4AffineTransformation_AVX2FMA(Mat4* out, float scaling, const Vec3* rotationCenter,
                                       const Quat* rotation, const Vec3* translation) {
    const __m256d s = _mm256_set1_pd(scaling);
    Rows3D m = DiagonalD(s);
    __m256d t = _mm256_setzero_pd();
    if (rotation) {
        const Rows3D r = RotationD(rotation);
        for (int i = 0; i < 3; ++i) m.r[i] = _mm256_mul_pd(s, r.r[i]);
        if (rotationCenter) {
            const __m256d c = Widen(LoadVec3(rotationCenter));
            t = _mm256_add_pd(Times3D(Negated(c), r), c);
        }
    }
    if (translation) t = _mm256_add_pd(t, Widen(LoadVec3(translation)));
    return StoreAffine(out, m, t);
}

// Element ij = -P_i L_j, plus k = P . L on the diagonal, P the normalised plane. The
// off-diagonal products are rounded once in float; the diagonal and k are summed in double.
Mat4* Mat4Shadow_AVX2FMA(Mat4* out, const Vec4* light, const Plane* plane) {
    const __m128 np = _mm_xor_ps(NormalizedPlane(plane), _mm_set1_ps(-0.0f)), l = Load4(light);
    const __m256d products = _mm256_mul_pd(Widen(np), Widen(l));
    const __m256d k = _mm256_set1_pd(-SumD(products));
    const __m128 diagonal = Narrow(_mm256_add_pd(products, k));
    const __m256 d = _mm256_set_m128(diagonal, diagonal);
    const __m256 np8 = _mm256_castps128_ps256(np);
    const __m256 l8 = _mm256_set_m128(l, l);
    const __m256 r01 =
        _mm256_mul_ps(_mm256_permutevar8x32_ps(np8, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)), l8);
    const __m256 r23 =
        _mm256_mul_ps(_mm256_permutevar8x32_ps(np8, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3)), l8);
    _mm256_storeu_ps(&out->_11, _mm256_blend_ps(r01, d, 0x21));
    _mm256_storeu_ps(&out->_31, _mm256_blend_ps(r23, d, 0x84));
    return out;
}

// Row i = P_i (-2a, -2b, -2c) plus row i of the identity, P the normalised plane; the
// fourth column is (0, 0, 0, 1). Each element is rounded once (a fused multiply-add onto 1
// on the diagonal, onto -0 elsewhere so that a zero product keeps its sign).
Mat4* Mat4Reflect_AVX2FMA(Mat4* out, const Plane* plane) {
    const __m128 v = NormalizedPlane(plane);
    const __m128 n = _mm_mul_ps(v, _mm_setr_ps(-2.0f, -2.0f, -2.0f, 0.0f));
    const __m256 n8 = _mm256_set_m128(n, n), v8 = _mm256_castps128_ps256(v);
    const __m256 r01 =
        _mm256_fmadd_ps(_mm256_permutevar8x32_ps(v8, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)), n8,
                        _mm256_setr_ps(1, -0.0f, -0.0f, 0, -0.0f, 1, -0.0f, 0));
    const __m256 r23 =
        _mm256_fmadd_ps(_mm256_permutevar8x32_ps(v8, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3)), n8,
                        _mm256_setr_ps(-0.0f, -0.0f, 1, 0, -0.0f, -0.0f, -0.0f, 0));
    _mm256_storeu_ps(&out->_11, _mm256_blend_ps(r01, _mm256_setzero_ps(), 0x88));
    _mm256_storeu_ps(&out->_31, _mm256_blend_ps(r23, _mm256_setr_ps(0, 0, 0, 0, 0, 0, 0, 1), 0x88));
    return out;
}

Mat4* Mat4RotationYawPitchRoll_AVX2FMA(Mat4* out, float yaw, float pitch, float roll) {
    Quat q;
    QuatRotationYawPitchRoll_AVX2FMA(&q, yaw, pitch, roll);
    return Mat4RotationQuat_AVX2FMA(out, &q);
}
