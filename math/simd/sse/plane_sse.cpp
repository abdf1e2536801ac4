// Plane operations of the SSE set (the SSE2 set installs the same functions).
//
// What differs from plane.cpp: single-precision lanes; refined estimates instead of square
// roots and divisions; no "already unit length" shortcut; PlaneNormalize gives zeros
// below a squared normal length of 2^-46 (not 2^-126); PlaneFromPoints normalises inline
// with no zero guard, so collinear points give NaNs instead of a zero plane.

#include "math/impl.h"
#include "sse_common.h"

using namespace sse;

// s = (a^2 + b^2) + c^2; below 2^-46 the result is (0, 0, 0, 0), otherwise all four
// components times the refined reciprocal square root of s.
Plane* PlaneNormalize_SSE(Plane* out, const Plane* p) {
    __m128 v = Load4(p);
    __m128 s = SumSquaresXY(_mm_and_ps(v, Load(kXYZMask)));
    __m128 tiny = _mm_cmplt_ps(s, Load(kTiny46x4));
    Store4(out, _mm_andnot_ps(tiny, _mm_mul_ps(v, ReciprocalSqrt(s))));
    return out;
}

// e1 = n.V1 and e2 = n.V2, each summed (z c + x a) + y b; den = e1 - e2. NULL with out
// untouched when den is 0 or NaN, and also when t is not finite (the intersection is too
// far away to represent), as in the portable rule. The refined reciprocal of a den below
// 2^-126 is not finite, so such a den is divided exactly. out = V1 + t (V2 - V1).
Vec3* PlaneIntersectLine_SSE(Vec3* out, const Plane* p, const Vec3* v1, const Vec3* v2) {
    __m128 n = _mm_and_ps(Load4(p), Load(kXYZMask));
    __m128 a = LoadVec3(v1), b = LoadVec3(v2);
    __m128 pa = _mm_mul_ps(n, a), pb = _mm_mul_ps(n, b);
    __m128 lo = _mm_unpacklo_ps(pa, pb);                               // x a (V1, V2), y b (V1, V2)
    __m128 hi = _mm_unpackhi_ps(pa, pb);                               // z c (V1, V2), 0, 0
    __m128 e = _mm_add_ps(_mm_add_ps(hi, lo), _mm_movehl_ps(lo, lo));  // e1, e2, -, -
    __m128 den = _mm_sub_ss(e, Splat<1>(e));
    const float denominator = Lane0(den);
    if (denominator == 0.0f || denominator != denominator) return nullptr;
    __m128 num = _mm_add_ss(e, _mm_load_ss(&p->d));  // e1 + d
    float t = Lane0(_mm_mul_ss(num, Reciprocal(den)));
    if (!(std::fabs(t) <= FLT_MAX)) {
        t = Lane0(num) / denominator;  // rare: |den| below 2^-126, or the quotient overflows
        if (!(std::fabs(t) <= FLT_MAX)) return nullptr;
    }
    StoreVec3(out, _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(t), _mm_sub_ps(b, a))));
    return out;
}

// n = (V1 - V2) x (V1 - V3), s = (n.x^2 + n.z^2) + n.y^2, n' = n times the refined
// reciprocal square root of s, d = -(V1.x n'.x + (V1.z n'.z + V1.y n'.y)). No zero
// guard: collinear or coincident points give NaNs. All three points are read before the
// first store.
Plane* PlaneFromPoints_SSE(Plane* out, const Vec3* v1, const Vec3* v2, const Vec3* v3) {
    __m128 a = LoadVec3(v1);
    __m128 u = _mm_sub_ps(a, LoadVec3(v2));
    __m128 w = _mm_sub_ps(a, LoadVec3(v3));
    __m128 n =
        _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 0, 2, 1)),    // u.y u.z u.x
                              _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 1, 0, 2))),   // w.z w.x w.y
                   _mm_mul_ps(_mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 1, 0, 2)),    // u.z u.x u.y
                              _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 0, 2, 1))));  // w.y w.z w.x
    n = _mm_mul_ps(n, ReciprocalSqrt(SumSquaresXZ(n)));
    __m128 pd = _mm_mul_ps(a, n);  // V1.x n'.x, V1.y n'.y, V1.z n'.z, 0
    __m128 d = _mm_add_ss(pd, _mm_add_ss(_mm_movehl_ps(pd, pd), Splat<1>(pd)));
    d = _mm_xor_ps(d, Load(kSignAll));
    __m128 zd = _mm_unpacklo_ps(_mm_movehl_ps(n, n), d);  // n'.z, d, -, -
    Store4(out, _mm_shuffle_ps(n, zd, _MM_SHUFFLE(1, 0, 1, 0)));
    return out;
}
