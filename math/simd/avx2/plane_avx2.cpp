// Plane operations of the AVX2 + FMA set.
//
// What differs from plane.cpp: PlaneNormalize works in single precision with explicit
// fused multiply-adds; the other operations in double lanes (below). PlaneNormalize keeps the
// portable guards (a normal's squared length within 2^-23 of 1 is copied, at or below 2^-126 or NaN
// gives zero), recomputing the squared length as the portable code forms it near them, and
// otherwise scales by a refined reciprocal square root estimate (avx2_common.h).
#include <cfloat>
#include <cmath>

#include "avx2_common.h"
#include "avx2_double.h"
#include "math/impl.h"

using namespace avx2;

Plane* PlaneNormalize_AVX2FMA(Plane* out, const Plane* p) {
    const __m128 v = Load4(p);
    const __m128 s = SquaresSum4(_mm_blend_ps(v, _mm_setzero_ps(), 0x8));
    if (ClearOfGuards(s)) {
        Store4(out, DividedBySqrt(v, s));
    } else {
        const double a = p->a, b = p->b, c = p->c;
        const float l = static_cast<float>(a * a + b * b + c * c);
        if (NearlyOne(l)) {
            if (out != p) *out = *p;
            return out;
        }
        if (!(l > FLT_MIN)) {
            *out = Plane{0.0f, 0.0f, 0.0f, 0.0f};
            return out;
        }
        Store4(out, _mm_div_ps(v, _mm_sqrt_ps(_mm_set1_ps(l))));
    }
    return out;
}

namespace {

// 1 / sqrt(s) for s within the float range: the float estimate refined by two Newton steps
// in double, r (3/2 - (s/2) r^2) each: relative error 1.5 e^2 per step from the estimate's
// e < 1.5 2^-12, about 2^-43 after two, with no square root or division.
double ReciprocalSqrt(double s) {
    double r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(static_cast<float>(s))));
    const double h = 0.5 * s;
    r *= std::fma(-h * r, r, 1.5);
    r *= std::fma(-h * r, r, 1.5);
    return r;
}

// The normal near the guards of the normalisation: n rounded to float through this set's
// Vec3Normalize (the portable guards), then d = -(n . V1) from the stored normal.
[[gnu::noinline]] Plane* FromNormalNearGuards(Plane* out, __m256d n, __m256d v1) {
    Vec3 f;
    StoreVec3(&f, Narrow(n));
    Vec3Normalize_AVX2FMA(&f, &f);
    const __m128 unit = LoadVec3(&f);
    const double d = Sum3D(_mm256_mul_pd(Widen(unit), v1));
    Store4(out, _mm_insert_ps(unit, _mm_cvtsd_ss(unit, _mm_set_sd(-d)), 0x30));
    return out;
}

}  // namespace

// ---- In double lanes ---------------------------------------------------------------------
//
// The line intersection, the planes from a point and a normal or from three points, and the
// transformation widen their float inputs to double and round each result once, as the
// portable code does; the tests on the way (a zero denominator, a parameter or point beyond
// the float range, the guards of the normalisation) are made on the same values it tests.

// e1 = n . V1 and e2 = n . V2 as (a x + b y) + c z: the products are exact in double, so
// both sums are the portable code's to the bit and a zero denominator is the same zero.
// (The fourth lanes add d times 0: exact, and where d is infinite or NaN every path below
// ends in NULL, as the portable one does.)
Vec3* PlaneIntersectLine_AVX2FMA(Vec3* out, const Plane* p, const Vec3* v1, const Vec3* v2) {
    const __m256d n = Widen(Load4(p)), a = Widen(LoadVec3(v1)), b = Widen(LoadVec3(v2));
    const __m256d halves = _mm256_hadd_pd(_mm256_mul_pd(n, a), _mm256_mul_pd(n, b));
    const __m128d e = _mm_add_pd(_mm256_castpd256_pd128(halves), _mm256_extractf128_pd(halves, 1));
    const double e1 = _mm_cvtsd_f64(e), e2 = _mm_cvtsd_f64(_mm_unpackhi_pd(e, e));
    const double den = e1 - e2;
    if (den == 0.0) return nullptr;  // parallel to the plane, or lying in it
    // t must round to a finite float (below 2^128 - 2^103, or it rounds to infinity); the
    // point is formed from the quotient itself, which only makes it closer.
    const double t = (e1 + static_cast<double>(p->d)) / den;
    if (!(std::fabs(t) < 0x1.ffffffp127)) return nullptr;
    const __m128 hit = Narrow(_mm256_fmadd_pd(_mm256_sub_pd(b, a), _mm256_set1_pd(t), a));
    // A finite t can still put the point beyond the float range: a failure too.
    const __m128 beyond =
        _mm_cmp_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), hit), _mm_set1_ps(FLT_MAX), _CMP_NLE_UQ);
    if (_mm_movemask_ps(beyond) & 0x7) return nullptr;
    StoreVec3(out, hit);
    return out;
}

// d = -((x nx + y ny) + z nz) in double: each product exact, so the portable code's sum to
// the bit, rounded once. The normal is copied as it is.
Plane* PlaneFromPointNormal_AVX2FMA(Plane* out, const Vec3* point, const Vec3* normal) {
    const __m128 n = LoadVec3(normal);
    const __m128d xy = _mm_mul_pd(_mm_cvtps_pd(LoadVec2(point)), _mm_cvtps_pd(n));
    const __m128d sum = _mm_add_sd(xy, _mm_unpackhi_pd(xy, xy));
    const __m128d z = _mm_cvtss_sd(sum, _mm_load_ss(&point->z));
    const __m128d d = _mm_fnmsub_sd(z, _mm_cvtss_sd(sum, _mm_load_ss(&normal->z)), sum);
    Store4(out, _mm_insert_ps(n, _mm_cvtsd_ss(n, d), 0x30));
    return out;
}

// n = (V1 - V2) x (V1 - V3) in double. The normalisation follows the portable Vec3Normalize
// on n rounded to float: where the squared length is clearly away from its guards (more
// than 2^-21 from 1, between 2^-125 and 2^127), the plane is (n, -(n . V1)) / |n| in double
// (a refined reciprocal square root), each component rounded once; near them n rounded to
// float goes through this set's Vec3Normalize, whose guards are the portable ones (copy
// within 2^-23 of 1, zero at or below 2^-126 or beyond the float range), and d is formed
// from the stored normal.
Plane* PlaneFromPoints_AVX2FMA(Plane* out, const Vec3* v1, const Vec3* v2, const Vec3* v3) {
    const __m256d a = Widen(LoadVec3(v1));
    const __m256d u = _mm256_sub_pd(a, Widen(LoadVec3(v2)));
    const __m256d w = _mm256_sub_pd(a, Widen(LoadVec3(v3)));
    const __m256d n = _mm256_fmsub_pd(PermD<1, 2, 0, 3>(u), PermD<2, 0, 1, 3>(w),
                                      _mm256_mul_pd(PermD<2, 0, 1, 3>(u), PermD<1, 2, 0, 3>(w)));
    // n . n and n . V1 side by side (lane 3 of both products is 0).
    const __m256d pairs = _mm256_hadd_pd(_mm256_mul_pd(n, n), _mm256_mul_pd(n, a));
    const __m128d sums = _mm_add_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1));
    const double s = _mm_cvtsd_f64(sums), e = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
    if (!(std::fabs(s - 1.0) > 0x1p-21 && s > 0x1p-125 && s < 0x1p127))
        return FromNormalNearGuards(out, n, a);
    const __m256d plane = _mm256_blend_pd(n, _mm256_set1_pd(-e), 0x8);
    Store4(out, Narrow(_mm256_mul_pd(plane, _mm256_set1_pd(ReciprocalSqrt(s)))));
    return out;
}

// (a, b, c, d) x m as (a r1 + b r2) + (c r3 + d r4) in double: each product exact, each
// pair rounded once in double and their sum once more (two short chains rather than one
// of four), then rounded once to float.
Plane* PlaneTransform_AVX2FMA(Plane* out, const Plane* p, const Mat4* m) {
    const __m256d v = Widen(Load4(p));
    const __m256d s1 =
        _mm256_fmadd_pd(LaneD<1>(v), RowD(m, 1), _mm256_mul_pd(LaneD<0>(v), RowD(m, 0)));
    const __m256d s2 =
        _mm256_fmadd_pd(LaneD<3>(v), RowD(m, 3), _mm256_mul_pd(LaneD<2>(v), RowD(m, 2)));
    Store4(out, Narrow(_mm256_add_pd(s1, s2)));
    return out;
}
