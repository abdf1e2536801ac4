// Quaternion operations of the AVX2 + FMA set.
//
// The guards are the portable ones: QuatNormalize copies |q|^2 within 2^-23 of 1 and gives
// zero at or below 2^-126 (or NaN); QuatInverse gives zero at or below 2^-63 (or NaN) and the
// plain conjugate within 2^-23 of 1, deciding on the squared length formed as the portable
// code forms it; QuatSlerp interpolates linearly when 1 - |dot| is at most 2^-23;
// QuatLn and QuatExp copy the vector part where the portable code does.
//
// Two kinds of arithmetic. QuatMultiply, QuatNormalize, QuatInverse and the rotations work in
// single precision with explicit fused multiply-adds, their sines and cosines from
// kernels_avx2.h. The rest work in double lanes (below), where float arithmetic cannot match
// the portable accuracy.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "avx2_common.h"
#include "double_kernels_avx2.h"
#include "kernels_avx2.h"
#include "math/impl.h"

using namespace avx2;

// q2 q1 as w2 q1 + x2 (w1, -z1, y1, -x1) + y2 (z1, w1, -x1, -y1) + z2 (-y1, x1, w1, -z1),
// the signs carried by the broadcast factors.
Quat* QuatMultiply_AVX2FMA(Quat* out, const Quat* q1, const Quat* q2) {
    const __m128 a = Load4(q1);
    const __m128 x2 = _mm_xor_ps(Splat(&q2->x), _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f));
    const __m128 y2 = _mm_xor_ps(Splat(&q2->y), _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f));
    const __m128 z2 = _mm_xor_ps(Splat(&q2->z), _mm_setr_ps(-0.0f, 0.0f, 0.0f, -0.0f));
    const __m128 lo =
        Fma(x2, _mm_permute_ps(a, _MM_SHUFFLE(0, 1, 2, 3)), _mm_mul_ps(Splat(&q2->w), a));
    const __m128 hi = Fma(z2, _mm_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)),
                          _mm_mul_ps(y2, _mm_permute_ps(a, _MM_SHUFFLE(1, 0, 3, 2))));
    Store4(out, _mm_add_ps(lo, hi));
    return out;
}

// The portable guards decided on the portable squared length itself (the benchmark's unit
// quaternions sit at the copy window's edge, where a float estimate cannot decide).
Quat* QuatNormalize_AVX2FMA(Quat* out, const Quat* q) {
    const __m128 v = Load4(q);
    // The portable ((x^2 + y^2) + z^2) + w^2 in double (each square exact), rounded to float;
    // 128 bits wide, so that no register's upper half needs clearing on return.
    const __m128d xy = _mm_cvtps_pd(v), zw = _mm_cvtps_pd(_mm_movehl_ps(v, v));
    const __m128d xy2 = _mm_mul_pd(xy, xy), zw2 = _mm_mul_pd(zw, zw);
    __m128d sum = _mm_add_sd(xy2, _mm_unpackhi_pd(xy2, xy2));
    sum = _mm_add_sd(_mm_add_sd(sum, zw2), _mm_unpackhi_pd(zw2, zw2));
    const __m128 n = _mm_cvtsd_ss(v, sum);
    const uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(n)));
    if (bits - 0x00800001u >= 0x7f800000u - 0x00800001u) {  // not above 2^-126, infinite or NaN
        if (bits == 0x7f800000u) {  // infinite: zeros and NaNs, as 1 / sqrt(inf) gives
            Store4(out, _mm_div_ps(v, _mm_sqrt_ps(_mm_permute_ps(n, 0))));
        } else {
            *out = Quat{0.0f, 0.0f, 0.0f, 0.0f};
        }
        return out;
    }
    if (bits - 0x3f7ffffeu <= 3u) {  // within 2^-23 of 1: a copy
        if (out != q) *out = *q;
        return out;
    }
    Store4(out, DividedBySqrt(v, _mm_permute_ps(n, 0)));
    return out;
}

// Branchless: the portable squared length (in double, summed in its order, rounded to
// float) decides by masks: zero at or below 2^-63 or NaN, the plain conjugate within 2^-23
// of 1, else the conjugate over it, rounded once. The division starts as soon as the length
// is known and the masks are formed beside it: the call is short, and what bounds a stream
// of them is the length of this chain.
Quat* QuatInverse_AVX2FMA(Quat* out, const Quat* q) {
    const __m128 v = Load4(q);
    const __m128d xy = _mm_cvtps_pd(v), zw = _mm_cvtps_pd(_mm_movehl_ps(v, v));
    const __m128d xy2 = _mm_mul_pd(xy, xy), zw2 = _mm_mul_pd(zw, zw);
    __m128d sum = _mm_add_sd(xy2, _mm_unpackhi_pd(xy2, xy2));
    sum = _mm_add_sd(_mm_add_sd(sum, zw2), _mm_unpackhi_pd(zw2, zw2));
    const __m128 n = _mm_broadcastss_ps(_mm_cvtsd_ss(v, sum));
    const __m128 conjugate = _mm_xor_ps(v, _mm_setr_ps(-0.0f, -0.0f, -0.0f, 0.0f));
    const __m128 quotient = _mm_div_ps(conjugate, n);
    const __m128 d = _mm_sub_ps(n, _mm_set1_ps(1.0f));  // exact near 1
    const __m128 one =
        _mm_cmp_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), d), _mm_set1_ps(0x1p-23f), _CMP_LE_OQ);
    const __m128 kept = _mm_cmp_ps(n, _mm_set1_ps(0x1p-63f), _CMP_GT_OQ);
    Store4(out, _mm_and_ps(_mm_blendv_ps(quotient, conjugate, one), kept));
    return out;
}

// Common case inline: the axis divided by the correctly rounded square root of its float
// squared length (as Vec3NormalizeDivided_AVX2FMA does when clear of the guards) while the
// sine and cosine run in one vector (s, s, s, c). Axes near the guards, and half-angles the
// kernel hands to the C library, take the general path.
Quat* QuatRotationAxis_AVX2FMA(Quat* out, const Vec3* axis, float angle) {
    const float h = angle * 0.5f;
    const __m128 v = LoadVec3(axis);
    const __m128 s = SquaresSum4(v);
    if (ClearOfGuards(s) && std::fabs(h) <= avx2_kernel::kLargestReduced) {
        const __m128 n = _mm_div_ps(v, _mm_sqrt_ps(s));
        const __m128 t = avx2_kernel::SinOrCos<0x8>(h);  // s, s, s, c
        Store4(out, _mm_mul_ps(_mm_blend_ps(n, _mm_set1_ps(1.0f), 0x8), t));
        return out;
    }
    Vec3 n = *axis;
    Vec3NormalizeDivided_AVX2FMA(&n, &n);
    const SinCos4 t = SinCos_AVX2FMA(_mm_set1_ps(h));
    // (n s, c): the normalised axis in lanes 0 to 2 times the sine, the cosine in lane 3.
    const __m128 scaled = _mm_mul_ps(LoadVec3(&n), t.sin);
    Store4(out, _mm_blend_ps(scaled, t.cos, 0x8));
    return out;
}

Quat* QuatRotationYawPitchRoll_AVX2FMA(Quat* out, float yaw, float pitch, float roll) {
    const SinCos4 t = SinCos_AVX2FMA(_mm_setr_ps(yaw * 0.5f, pitch * 0.5f, roll * 0.5f, 0.0f));
    alignas(16) float s[4], c[4];
    _mm_store_ps(s, t.sin);
    _mm_store_ps(c, t.cos);
    const float sy = s[0], sp = s[1], sr = s[2], cy = c[0], cp = c[1], cr = c[2];
    const float cycp = cy * cp, sysp = sy * sp, cysp = cy * sp, sycp = sy * cp;
    *out = Quat{std::fma(cysp, cr, sycp * sr), std::fma(sycp, cr, -(cysp * sr)),
                std::fma(cycp, sr, -(sysp * cr)), std::fma(cycp, cr, sysp * sr)};
    return out;
}

// ---- Operations in double lanes -----------------------------------------------------------
//
// Intermediates are kept in double and each result is rounded once to float. Where the
// portable code rounds an intermediate to float and then tests it (the slerp's |dot|, the
// exponential's angle), the test is made on that rounded value as the portable code makes it,
// and the arithmetic goes on from the unrounded one. Sines, cosines and arc cosines come from
// double_kernels_avx2.h. The compound operations round the quaternions they pass from step to
// step to float, as the public calls they stand for do.

namespace {

constexpr double kNearlyZero = 1.1920929e-7;  // NearlyEqual(s, 0): |s| <= this

__m256d Wide(const void* q) { return _mm256_cvtps_pd(Load4(q)); }
__m256d RoundToFloat(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
template <int i>
__m256d LaneD(__m256d v) {
    return _mm256_permute4x64_pd(v, i * 0x55);
}

// ((v0 + v1) + v2) + v3 for two vectors at once: (sum of a, sum of b).
__m128d SumsInOrder(__m256d a, __m256d b) {
    const __m256d even = _mm256_unpacklo_pd(a, b), odd = _mm256_unpackhi_pd(a, b);
    __m128d s = _mm_add_pd(_mm256_castpd256_pd128(even), _mm256_castpd256_pd128(odd));
    s = _mm_add_pd(s, _mm256_extractf128_pd(even, 1));
    return _mm_add_pd(s, _mm256_extractf128_pd(odd, 1));
}

// The weights (k0, sigma k1) of two slerps at once with the same t, lanes 0 and 1 for the
// first (dot d0), lanes 2 and 3 for the second. The choice of linear weights is the
// portable one, on |d| rounded to float; the weights themselves come from |d| unrounded,
// with sin theta = sqrt(1 - d^2) and one reciprocal.
__m256d SlerpWeights(__m128d dots, float t) {
    const __m256d d = _mm256_permute4x64_pd(_mm256_castpd128_pd256(dots), 0x50);
    const double s = t;
    const __m256d tw = _mm256_setr_pd(1.0 - s, s, 1.0 - s, s);
    const __m256d negative = _mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_LT_OQ);
    const __m256d c = _mm256_andnot_pd(SetD(-0.0), d);
    const __m256d slerping =
        _mm256_cmp_pd(_mm256_sub_pd(SetD(1.0), RoundToFloat(c)), SetD(0x1p-23), _CMP_GT_OQ);
    __m256d k = tw;  // nearly parallel: linear
    if (_mm256_movemask_pd(slerping) != 0) {
        const __m256d inverse =
            _mm256_div_pd(SetD(1.0), _mm256_sqrt_pd(_mm256_fnmadd_pd(c, c, SetD(1.0))));
        const __m256d sine = SinDouble(_mm256_mul_pd(tw, AcosDouble(c)));
        k = _mm256_blendv_pd(tw, _mm256_mul_pd(sine, inverse), slerping);
    }
    // sigma on k1: the shorter arc.
    return _mm256_xor_pd(k, _mm256_and_pd(negative, _mm256_setr_pd(0.0, -0.0, 0.0, -0.0)));
}

// k0 a + k1 b in double, each product then the sum rounded as the portable code does.
__m256d Combine(__m256d k0, __m256d a, __m256d k1, __m256d b) {
    return _mm256_add_pd(_mm256_mul_pd(k0, a), _mm256_mul_pd(k1, b));
}

// The two slerps of a pair of weights, rounded to float.
__m256d FirstSlerp(__m256d k, __m256d a, __m256d b) {
    return RoundToFloat(Combine(LaneD<0>(k), a, LaneD<1>(k), b));
}
__m256d SecondSlerp(__m256d k, __m256d a, __m256d b) {
    return RoundToFloat(Combine(LaneD<2>(k), a, LaneD<3>(k), b));
}

Quat* StoreWide(Quat* out, __m256d v) {
    Store4(out, _mm256_cvtpd_ps(v));
    return out;
}

// theta / sin theta of the logarithm for four w at once, sin theta as sqrt(1 - w^2); 1
// where the portable code copies the vector part: w >= 1 or NaN, and w = -1, the one float
// whose sin(float(acos w)) rounds to within 2^-23 of 0 (w = 1 - 2^-24 and w = -1 + 2^-24
// are some 2^-11.5 from 0 and pi).
__m256d LnFactors(__m256d w) {
    const __m256d divides = _mm256_and_pd(_mm256_cmp_pd(w, SetD(1.0), _CMP_LT_OQ),
                                          _mm256_cmp_pd(w, SetD(-1.0), _CMP_NEQ_UQ));
    const __m256d s = _mm256_sqrt_pd(_mm256_fnmadd_pd(w, w, SetD(1.0)));
    return _mm256_blendv_pd(SetD(1.0), _mm256_div_pd(AcosDouble(w), s), divides);
}

struct ExpParts {
    __m256d factor, cos;  // sin theta / theta (or 1 where the vector part is copied), cos theta
};

// The exponential's factor and cosine for four squared lengths at once. The portable code
// copies the vector part where its theta, rounded to float, is below 1 and has a sine
// within 2^-23 of 0: exactly where that theta is at most 2^-23 (a float that small is its
// own sine). The factor and the cosine come from theta unrounded.
ExpParts ExpFactors(__m256d squares) {
    const __m256d theta = _mm256_sqrt_pd(squares);
    const __m256d copies = _mm256_cmp_pd(RoundToFloat(theta), SetD(0x1p-23), _CMP_LE_OQ);
    const SinCos4d t = SinCosDouble(theta);
    return {_mm256_blendv_pd(_mm256_div_pd(t.sin, theta), SetD(1.0), copies), t.cos};
}

// The vector part scaled by k, w replaced: (F(x k), F(y k), F(z k), w).
__m128 ScaledVector(__m256d v, __m256d k, __m128 w) {
    return _mm_blend_ps(_mm256_cvtpd_ps(_mm256_mul_pd(v, k)), w, 0x8);
}

// The portable |q|^2 of the vector part, (x^2 + y^2) + z^2, for two quaternions.
__m128d VectorSquares(__m256d a, __m256d b) {
    const __m256d mask = _mm256_castsi256_pd(_mm256_setr_epi64x(-1, -1, -1, 0));
    const __m256d va = _mm256_and_pd(a, mask), vb = _mm256_and_pd(b, mask);
    return SumsInOrder(_mm256_mul_pd(va, va), _mm256_mul_pd(vb, vb));
}

}  // namespace

Quat* QuatSlerp_AVX2FMA(Quat* out, const Quat* q1, const Quat* q2, float t) {
    const __m256d a = Wide(q1), b = Wide(q2);
    const __m256d p = _mm256_mul_pd(a, b);
    const __m256d k = SlerpWeights(SumsInOrder(p, p), t);
    return StoreWide(out, Combine(LaneD<0>(k), a, LaneD<1>(k), b));
}

// The two slerps from q1 run side by side.
Quat* QuatBarycentric_AVX2FMA(Quat* out, const Quat* q1, const Quat* q2, const Quat* q3, float f,
                              float g) {
    const float s = f + g;
    if (std::fabs(double(s)) <= kNearlyZero) {
        if (out != q1) *out = *q1;
        return out;
    }
    const __m256d a = Wide(q1), b = Wide(q2), c = Wide(q3);
    const __m256d k = SlerpWeights(SumsInOrder(_mm256_mul_pd(a, b), _mm256_mul_pd(a, c)), s);
    const __m256d toQ2 = FirstSlerp(k, a, b), toQ3 = SecondSlerp(k, a, c);
    const __m256d p = _mm256_mul_pd(toQ2, toQ3);
    const float u = g / s;
    const __m256d k2 = SlerpWeights(SumsInOrder(p, p), u);
    return StoreWide(out, Combine(LaneD<0>(k2), toQ2, LaneD<1>(k2), toQ3));
}

// The outer and inner slerps run side by side.
Quat* QuatSquad_AVX2FMA(Quat* out, const Quat* q1, const Quat* a, const Quat* b, const Quat* c,
                        float t) {
    const __m256d vq = Wide(q1), va = Wide(a), vb = Wide(b), vc = Wide(c);
    const __m256d k = SlerpWeights(SumsInOrder(_mm256_mul_pd(vq, vc), _mm256_mul_pd(va, vb)), t);
    const __m256d outer = FirstSlerp(k, vq, vc), inner = SecondSlerp(k, va, vb);
    const __m256d p = _mm256_mul_pd(outer, inner);
    const float u = static_cast<float>(2.0 * t * (1.0 - t));
    const __m256d k2 = SlerpWeights(SumsInOrder(p, p), u);
    return StoreWide(out, Combine(LaneD<0>(k2), outer, LaneD<1>(k2), inner));
}

Quat* QuatLn_AVX2FMA(Quat* out, const Quat* q) {
    const __m256d v = Wide(q);
    const __m256d k = LnFactors(LaneD<3>(v));
    Store4(out, ScaledVector(v, k, _mm_setzero_ps()));
    return out;
}

Quat* QuatExp_AVX2FMA(Quat* out, const Quat* q) {
    const __m256d v = Wide(q);
    const ExpParts e = ExpFactors(_mm256_broadcastsd_pd(VectorSquares(v, v)));
    Store4(out, ScaledVector(v, e.factor, _mm256_cvtpd_ps(e.cos)));
    return out;
}

void QuatToAxisAngle_AVX2FMA(const Quat* q, Vec3* axis, float* angle) {
    const __m128 f = Load4(q);
    const __m128d xy = _mm_cvtps_pd(f), zw = _mm_cvtps_pd(_mm_movehl_ps(f, f));
    const __m128d xy2 = _mm_mul_pd(xy, xy), zw2 = _mm_mul_pd(zw, zw);
    __m128d n = _mm_add_sd(xy2, _mm_unpackhi_pd(xy2, xy2));
    n = _mm_add_sd(_mm_add_sd(n, zw2), _mm_unpackhi_pd(zw2, zw2));
    // Either output may be absent; each is written only when asked for, the axis first.
    if (!(_mm_cvtsd_f64(n) > 0x1p-126)) {
        if (axis != nullptr) *axis = Vec3{1.0f, 0.0f, 0.0f};
        if (angle != nullptr) *angle = 0.0f;
        return;
    }
    if (axis != nullptr) {
        const __m128d r = _mm_div_sd(_mm_set_sd(1.0), _mm_sqrt_sd(n, n));
        const __m128d rr = _mm_unpacklo_pd(r, r);
        const __m128 a =
            _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(xy, rr)), _mm_cvtpd_ps(_mm_mul_pd(zw, rr)));
        StoreVec3(axis, a);
    }
    // The C library's arc cosine, of w as read before the axis was written: the result must
    // round as the exact one does, and its double arc cosine does that faster than a
    // polynomial accurate enough to.
    if (angle != nullptr)
        *angle = static_cast<float>(2.0 * std::acos(_mm_cvtsd_f64(_mm_unpackhi_pd(zw, zw))));
}

// A positive trace (the common case) in double lanes; otherwise the portable code, which
// picks the largest diagonal candidate.
Quat* QuatRotationMatrix_AVX2FMA(Quat* out, const Mat4* m) {
    const double trace = (double(m->_11) + m->_22) + m->_33;
    if (!(trace > 0)) return QuatRotationMatrix_Portable(out, m);
    // (_23, _24, _31, _32) and (_12, _13, _14, _21), both inside the matrix.
    const __m128 from23 = Load4(&m->_23), from12 = Load4(&m->_12);
    const __m128 a = _mm_shuffle_ps(from23, from12, _MM_SHUFFLE(0, 0, 2, 0));  // _23 _31 _12
    const __m128 b = _mm_permute_ps(_mm_shuffle_ps(from23, from12, _MM_SHUFFLE(3, 1, 3, 3)),
                                    _MM_SHUFFLE(3, 3, 2, 0));  // _32 _13 _21
    // s = sqrt(T + 1) / 2 and f = 0.25 / s = sqrt(T + 1) (0.5 / (T + 1)): the square root
    // and the division run side by side.
    const __m256d t = SetD(trace + 1.0);
    const __m256d root = _mm256_sqrt_pd(t);
    // An infinite trace makes that inf times 0, where 0.25 / s is 0: the maximum with 0
    // turns the NaN into that 0.
    const __m256d f =
        _mm256_max_pd(_mm256_mul_pd(root, _mm256_div_pd(SetD(0.5), t)), _mm256_setzero_pd());
    const __m256d diff = _mm256_sub_pd(_mm256_cvtps_pd(a), _mm256_cvtps_pd(b));
    const __m256d v = _mm256_blend_pd(_mm256_mul_pd(diff, f), _mm256_mul_pd(root, SetD(0.5)), 0x8);
    Store4(out, _mm256_cvtpd_ps(v));
    return out;
}

namespace {

// The portable product q1 followed by q2 in double lanes, unrounded: w2 q1 + x2 (w1, -z1, y1,
// -x1) + y2 (z1, w1, -x1, -y1) + z2 (-y1, x1, w1, -z1), summed in that order.
__m256d MultiplyWide(__m256d q1, __m256d q2) {
    const __m256d t0 = _mm256_mul_pd(LaneD<3>(q2), q1);
    const __m256d t1 = _mm256_mul_pd(
        LaneD<0>(q2),
        _mm256_xor_pd(_mm256_permute4x64_pd(q1, 0x1b), _mm256_setr_pd(0.0, -0.0, 0.0, -0.0)));
    const __m256d t2 = _mm256_mul_pd(
        LaneD<1>(q2),
        _mm256_xor_pd(_mm256_permute4x64_pd(q1, 0x4e), _mm256_setr_pd(0.0, 0.0, -0.0, -0.0)));
    const __m256d t3 = _mm256_mul_pd(
        LaneD<2>(q2),
        _mm256_xor_pd(_mm256_permute4x64_pd(q1, 0xb1), _mm256_setr_pd(-0.0, 0.0, 0.0, -0.0)));
    return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(t0, t1), t2), t3);
}

// The portable inverse in double lanes, rounded to float: zero when |q|^2 (rounded to float)
// is not above 2^-63, the conjugate when it is within 2^-23 of 1, else the conjugate over it.
__m256d InverseWide(__m256d q) {
    const __m256d squares = _mm256_mul_pd(q, q);
    const float n = static_cast<float>(_mm_cvtsd_f64(SumsInOrder(squares, squares)));
    if (!(n > 0x1p-63f)) return _mm256_setzero_pd();
    const __m256d conjugate = _mm256_xor_pd(q, _mm256_setr_pd(-0.0, -0.0, -0.0, 0.0));
    if (NearlyOne(n)) return conjugate;
    return RoundToFloat(_mm256_mul_pd(conjugate, SetD(1.0 / double(n))));
}

}  // namespace

// The portable steps in double lanes, each intermediate quaternion rounded to float as the
// portable code stores it; the two control points side by side: the four logarithms in one
// pass, the two exponentials in another.
void QuatSquadSetup_AVX2FMA(Quat* aOut, Quat* bOut, Quat* cOut, const Quat* q0, const Quat* q1,
                            const Quat* q2, const Quat* q3) {
    // Copies first: any output may be any input. Then p is negated when |q - p|^2 > |q + p|^2.
    __m256d p0 = Wide(q0), p1 = Wide(q1), p2 = Wide(q2), p3 = Wide(q3);
    const auto align = [](__m256d q, __m256d* p) {
        const __m256d d = _mm256_sub_pd(q, *p), s = _mm256_add_pd(q, *p);
        const __m128d n = SumsInOrder(_mm256_mul_pd(d, d), _mm256_mul_pd(s, s));
        if (_mm_comigt_sd(n, _mm_unpackhi_pd(n, n))) *p = _mm256_xor_pd(*p, SetD(-0.0));
    };
    align(p1, &p0);
    align(p1, &p2);
    align(p2, &p3);
    const __m256d inverse1 = InverseWide(p1), inverse2 = InverseWide(p2);
    const __m256d r0 = RoundToFloat(MultiplyWide(inverse1, p0));
    const __m256d r1 = RoundToFloat(MultiplyWide(inverse1, p2));
    const __m256d r2 = RoundToFloat(MultiplyWide(inverse2, p1));
    const __m256d r3 = RoundToFloat(MultiplyWide(inverse2, p3));
    // The four w in one vector, their logarithms' factors, the logarithms (w = 0).
    const __m256d w =
        _mm256_permute2f128_pd(_mm256_unpackhi_pd(r0, r1), _mm256_unpackhi_pd(r2, r3), 0x31);
    const __m256d k = LnFactors(w);
    const __m256d vector = _mm256_castsi256_pd(_mm256_setr_epi64x(-1, -1, -1, 0));
    const auto ln = [&](__m256d r, __m256d factor) {
        return RoundToFloat(_mm256_and_pd(_mm256_mul_pd(r, factor), vector));
    };
    const __m256d l0 = ln(r0, LaneD<0>(k)), l1 = ln(r1, LaneD<1>(k));
    const __m256d l2 = ln(r2, LaneD<2>(k)), l3 = ln(r3, LaneD<3>(k));
    // -1/4 of each sum, one constant applied to all four components.
    const __m256d ea = RoundToFloat(_mm256_mul_pd(SetD(-0.25), _mm256_add_pd(l0, l1)));
    const __m256d eb = RoundToFloat(_mm256_mul_pd(SetD(-0.25), _mm256_add_pd(l2, l3)));
    const ExpParts e = ExpFactors(_mm256_permute4x64_pd(
        _mm256_castpd128_pd256(VectorSquares(ea, eb)), 0x50));  // (a, a, b, b)
    const __m256d expA =
        RoundToFloat(_mm256_blend_pd(_mm256_mul_pd(ea, LaneD<0>(e.factor)), LaneD<0>(e.cos), 0x8));
    const __m256d expB =
        RoundToFloat(_mm256_blend_pd(_mm256_mul_pd(eb, LaneD<2>(e.factor)), LaneD<2>(e.cos), 0x8));
    const __m128 a = _mm256_cvtpd_ps(MultiplyWide(p1, expA));
    const __m128 b = _mm256_cvtpd_ps(MultiplyWide(p2, expB));
    Store4(aOut, a);
    Store4(bOut, b);
    Store4(cOut, _mm256_cvtpd_ps(p2));
}
