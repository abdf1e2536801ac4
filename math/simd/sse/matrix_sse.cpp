// Matrix operations of the SSE set (the SSE2 set installs the same functions).
//
// What differs from matrix.cpp: single-precision arithmetic on whole rows; the inverse
// uses a reciprocal estimate refined by one Newton step and leaves the determinant output
// untouched when it fails; Mat4Shadow and Mat4Reflect normalise the plane inline with a
// refined reciprocal square root instead of calling PlaneNormalize (Mat4Reflect has no
// zero guard: a zero normal gives NaNs).

#include "math/impl.h"
#include "sse_common.h"

using namespace sse;

namespace {

// ((a_i1 R1 + a_i2 R2) + a_i3 R3) + a_i4 R4 for one row a_i of a.
inline __m128 RowTimes(__m128 a, __m128 r1, __m128 r2, __m128 r3, __m128 r4) {
    __m128 t = _mm_add_ps(_mm_mul_ps(Splat<0>(a), r1), _mm_mul_ps(Splat<1>(a), r2));
    t = _mm_add_ps(t, _mm_mul_ps(Splat<2>(a), r3));
    return _mm_add_ps(t, _mm_mul_ps(Splat<3>(a), r4));
}

// The three lane orders of the 4D cross product and the minors of two rows v, w (see
// Vec4Cross_SSE): M1 = v2 w3 - v3 w2, M2 = v1 w3 - v3 w1, M3 = v1 w2 - v2 w1.
inline __m128 P1(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 1)); }
inline __m128 P2(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 2, 2)); }
inline __m128 P3(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 3, 3)); }
struct Minors {
    __m128 m1, m2, m3;
};
inline Minors MinorsOf(__m128 v, __m128 w) {
    __m128 v1 = P1(v), v2 = P2(v), v3 = P3(v);
    __m128 w1 = P1(w), w2 = P2(w), w3 = P3(w);
    return {_mm_sub_ps(_mm_mul_ps(v2, w3), _mm_mul_ps(v3, w2)),
            _mm_sub_ps(_mm_mul_ps(v1, w3), _mm_mul_ps(v3, w1)),
            _mm_sub_ps(_mm_mul_ps(v1, w2), _mm_mul_ps(v2, w1))};
}
// u1 M1 - u2 M2 + u3 M3: the cross product of u with the two rows, lanes 2 and 4 negated.
inline __m128 CrossUnsigned(__m128 u, const Minors& m) {
    __m128 r = _mm_mul_ps(P1(u), m.m1);
    r = _mm_sub_ps(r, _mm_mul_ps(P2(u), m.m2));
    return _mm_add_ps(r, _mm_mul_ps(P3(u), m.m3));
}

}  // namespace

// a x b: rows of b loaded once; all of a and b are read before the first store, so out
// may be a, b or both.
Mat4* Mat4Multiply_SSE(Mat4* out, const Mat4* a, const Mat4* b) {
    __m128 r1 = LoadRow(b, 0), r2 = LoadRow(b, 1), r3 = LoadRow(b, 2), r4 = LoadRow(b, 3);
    __m128 o1 = RowTimes(LoadRow(a, 0), r1, r2, r3, r4);
    __m128 o2 = RowTimes(LoadRow(a, 1), r1, r2, r3, r4);
    __m128 o3 = RowTimes(LoadRow(a, 2), r1, r2, r3, r4);
    __m128 o4 = RowTimes(LoadRow(a, 3), r1, r2, r3, r4);
    StoreRow(out, 0, o1);
    StoreRow(out, 1, o2);
    StoreRow(out, 2, o3);
    StoreRow(out, 3, o4);
    return out;
}

// transpose(a x b): the same four rows, transposed in registers.
Mat4* Mat4MultiplyTranspose_SSE(Mat4* out, const Mat4* a, const Mat4* b) {
    __m128 r1 = LoadRow(b, 0), r2 = LoadRow(b, 1), r3 = LoadRow(b, 2), r4 = LoadRow(b, 3);
    __m128 o1 = RowTimes(LoadRow(a, 0), r1, r2, r3, r4);
    __m128 o2 = RowTimes(LoadRow(a, 1), r1, r2, r3, r4);
    __m128 o3 = RowTimes(LoadRow(a, 2), r1, r2, r3, r4);
    __m128 o4 = RowTimes(LoadRow(a, 3), r1, r2, r3, r4);
    _MM_TRANSPOSE4_PS(o1, o2, o3, o4);
    StoreRow(out, 0, o1);
    StoreRow(out, 1, o2);
    StoreRow(out, 2, o3);
    StoreRow(out, 3, o4);
    return out;
}

// The cross product of rows 2 to 4 holds the four 3 x 3 minors; with its lanes 2 and 4
// left unnegated, the products p = R1 * minors give det = (p1 + p3) - (p2 + p4).
namespace {
template <bool kAligned>
inline __m128 DeterminantProducts(const Mat4* m) {
    return _mm_mul_ps(CrossUnsigned(LoadRow(m, 1), MinorsOf(LoadRow(m, 2), LoadRow(m, 3))),
                      Row<kAligned>(m, 0));
}
}  // namespace
float Mat4Determinant_SSE(const Mat4* m) {
    __m128 p = IsAligned16(m) ? DeterminantProducts<true>(m) : DeterminantProducts<false>(m);
    __m128 pairs = _mm_add_ps(p, _mm_movehl_ps(p, p));  // p1 + p3, p2 + p4
    return Lane0(_mm_sub_ss(pairs, Splat<1>(pairs)));
}

// Cramer's rule on the transposed matrix T = m^T: the cofactor rows of T are the rows of
// the adjugate of m. With t1..t4 the rows of T and cross(u, v, w) the 4D cross product:
// row 1 = cross(t2, t3, t4), row 2 = -cross(t1, t3, t4), row 3 = cross(t4, t1, t2),
// row 4 = -cross(t3, t1, t2), so rows 1, 2 share the minors of (t3, t4) and rows 3, 4
// those of (t1, t2). det = t1 . row 1, summed as a pairwise tree.
//
// Fails (NULL, neither out nor *determinant written) when det is 0, NaN or beyond the float
// range (an infinite element, or a det the floats cannot hold), when the reciprocal of det
// is not finite, and when an element of the inverse is not finite: the estimate of the
// reciprocal of a det below 2^-126 is infinite, so such a det is retried with an exact
// division, and only a reciprocal that still overflows fails, as in the portable rule.
Mat4* Mat4Inverse_SSE(Mat4* out, float* determinant, const Mat4* m) {
    __m128 t1 = LoadRow(m, 0), t2 = LoadRow(m, 1), t3 = LoadRow(m, 2), t4 = LoadRow(m, 3);
    _MM_TRANSPOSE4_PS(t1, t2, t3, t4);
    Minors low = MinorsOf(t3, t4);
    Minors high = MinorsOf(t1, t2);
    __m128 c1 = _mm_xor_ps(CrossUnsigned(t2, low), Load(kFlipYW));
    __m128 c2 = _mm_xor_ps(CrossUnsigned(t1, low), Load(kFlipXZ));
    __m128 c3 = _mm_xor_ps(CrossUnsigned(t4, high), Load(kFlipYW));
    __m128 c4 = _mm_xor_ps(CrossUnsigned(t3, high), Load(kFlipXZ));

    __m128 p = _mm_mul_ps(t1, c1);
    __m128 pairs = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    __m128 det = _mm_add_ps(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 0, 3, 2)));
    const float d = Lane0(det);
    if (d == 0.0f || !(std::fabs(d) <= FLT_MAX)) return nullptr;
    __m128 r = Reciprocal(det);
    if (!(std::fabs(Lane0(r)) <= FLT_MAX)) {
        const float exact = 1.0f / d;  // rare: |det| below 2^-126
        if (!(std::fabs(exact) <= FLT_MAX)) return nullptr;
        r = _mm_set1_ps(exact);
    }
    const __m128 o1 = _mm_mul_ps(c1, r), o2 = _mm_mul_ps(c2, r);
    const __m128 o3 = _mm_mul_ps(c3, r), o4 = _mm_mul_ps(c4, r);
    // |x| <= FLT_MAX is false for an infinity and for a NaN.
    const __m128 sign = _mm_set1_ps(-0.0f), largest = _mm_set1_ps(FLT_MAX);
    const auto finite = [&](__m128 x) { return _mm_cmple_ps(_mm_andnot_ps(sign, x), largest); };
    const __m128 all =
        _mm_and_ps(_mm_and_ps(finite(o1), finite(o2)), _mm_and_ps(finite(o3), finite(o4)));
    if (_mm_movemask_ps(all) != 0xF) return nullptr;
    if (determinant != nullptr) *determinant = d;
    StoreRow(out, 0, o1);
    StoreRow(out, 1, o2);
    StoreRow(out, 2, o3);
    StoreRow(out, 3, o4);
    return out;
}

// s = b^2 + (a^2 + c^2). A normal whose s is zero (or below 2^-126, where the estimate
// would be infinite, or NaN) is not normalised and the plane reads (0, 0, 0, 0), d included;
// otherwise P = plane * refined 1/sqrt(s). Then k = (P2 L2 + P4 L4) + (P1 L1 + P3 L3) and
// row i = -P_i L, plus k on the diagonal.
Mat4* Mat4Shadow_SSE(Mat4* out, const Vec4* light, const Plane* plane) {
    __m128 l = Load4(light);
    __m128 p = Load4(plane);
    __m128 s = SumSquaresXZ(_mm_and_ps(p, Load(kXYZMask)));
    __m128 usable = _mm_cmpge_ps(s, Load(kMinNormal4));
    p = _mm_and_ps(usable, _mm_mul_ps(p, ReciprocalSqrt(s)));
    __m128 pl = _mm_mul_ps(p, l);
    __m128 k = _mm_add_ps(pl, _mm_shuffle_ps(pl, pl, _MM_SHUFFLE(1, 0, 3, 2)));  // 1+3, 2+4
    k = _mm_add_ps(Splat<1>(k), Splat<0>(k));
    __m128 np = _mm_xor_ps(p, Load(kSignAll));
    __m128 rows[4] = {_mm_mul_ps(Splat<0>(np), l), _mm_mul_ps(Splat<1>(np), l),
                      _mm_mul_ps(Splat<2>(np), l), _mm_mul_ps(Splat<3>(np), l)};
    for (int i = 0; i < 4; ++i) {
        __m128 diagonal = _mm_or_ps(_mm_and_ps(k, Load(kLaneMask[i])), Load(kNegZeroElsewhere[i]));
        StoreRow(out, i, _mm_add_ps(rows[i], diagonal));
    }
    return out;
}

// P = plane * refined 1/sqrt((a^2 + c^2) + b^2), with no zero guard: a zero normal gives
// NaNs. Row i = P_i (-2a', -2b', -2c', 0) plus row i of the identity.
Mat4* Mat4Reflect_SSE(Mat4* out, const Plane* plane) {
    __m128 p = Load4(plane);
    p = _mm_mul_ps(p, ReciprocalSqrt(SumSquaresXZ(_mm_and_ps(p, Load(kXYZMask)))));
    __m128 n2 = _mm_mul_ps(p, Load(kMinusTwoXYZ));
    __m128 o1 = _mm_add_ps(_mm_mul_ps(Splat<0>(p), n2), Load(kIdentityKeepSign[0]));
    __m128 o2 = _mm_add_ps(_mm_mul_ps(Splat<1>(p), n2), Load(kIdentityKeepSign[1]));
    __m128 o3 = _mm_add_ps(_mm_mul_ps(Splat<2>(p), n2), Load(kIdentityKeepSign[2]));
    __m128 o4 = _mm_add_ps(_mm_mul_ps(Splat<3>(p), n2), Load(kIdentityKeepSign[3]));
    StoreRow(out, 0, o1);
    StoreRow(out, 1, o2);
    StoreRow(out, 2, o3);
    StoreRow(out, 3, o4);
    return out;
}
