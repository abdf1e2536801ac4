// Quaternion operations of the AVX2 + FMA set.
//
// What differs from quaternion.cpp: single-precision arithmetic with explicit fused
// multiply-adds; sines, cosines and the slerp's arc tangent come from the set's own kernels
// (kernels_avx2.h). The guards are the portable ones: QuatNormalize copies |q|^2 within
// 2^-23 of 1 and gives zero at or below 2^-126 (or NaN); QuatInverse gives zero at or below
// 2^-63 (or NaN) and the plain conjugate within 2^-23 of 1; near those thresholds the
// squared length is recomputed as the portable code forms it. QuatSlerp interpolates
// linearly when 1 - |dot| is at most 2^-23, as the portable code does.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "avx2_common.h"
#include "kernels_avx2.h"
#include "math/impl.h"

using namespace avx2;

namespace {

float PortableSquaredLength(const Quat* q) {
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    return static_cast<float>(x * x + y * y + z * z + w * w);
}

}  // namespace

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
    const __m128 n = PortableSquaredLength4(v);
    if (PortableRescales(n)) {
        Store4(out, DividedBySqrt(v, _mm_permute_ps(n, 0)));
        return out;
    }
    const float f = _mm_cvtss_f32(n);
    if (NearlyOne(f)) {
        if (out != q) *out = *q;
    } else if (!(f > FLT_MIN)) {
        *out = Quat{0.0f, 0.0f, 0.0f, 0.0f};
    } else {  // infinite: zeros and NaNs, as 1 / sqrt(inf) gives
        Store4(out, _mm_div_ps(v, _mm_sqrt_ps(_mm_permute_ps(n, 0))));
    }
    return out;
}

Quat* QuatInverse_AVX2FMA(Quat* out, const Quat* q) {
    const __m128 v = Load4(q);
    const __m128 conjugate = _mm_xor_ps(v, _mm_setr_ps(-0.0f, -0.0f, -0.0f, 0.0f));
    __m128 s = SquaresSum4(v);
    const float fast = _mm_cvtss_f32(s);
    const bool clear =
        (fast - 1.0f > 0x1p-21f || fast - 1.0f < -0x1p-21f) && fast > 0x1p-62f && fast < 0x1p127f;
    if (!clear) {
        const float n = PortableSquaredLength(q);
        if (!(n > 0x1p-63f)) {
            *out = Quat{0.0f, 0.0f, 0.0f, 0.0f};
            return out;
        }
        if (NearlyOne(n)) {
            Store4(out, conjugate);
            return out;
        }
        s = _mm_set1_ps(n);
    }
    Store4(out, _mm_div_ps(conjugate, s));
    return out;
}

Quat* QuatRotationAxis_AVX2FMA(Quat* out, const Vec3* axis, float angle) {
    Vec3 n = *axis;
    Vec3NormalizeDivided_AVX2FMA(&n, &n);
    const SinCos4 t = SinCos_AVX2FMA(_mm_set1_ps(angle * 0.5f));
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

Quat* QuatSlerp_AVX2FMA(Quat* out, const Quat* q1, const Quat* q2, float t) {
    const __m128 a = Load4(q1), b = Load4(q2);
    const __m128 d4 = _mm_mul_ps(a, b);
    const __m128 pairs = _mm_add_ps(d4, _mm_permute_ps(d4, _MM_SHUFFLE(2, 3, 0, 1)));
    const float d =
        _mm_cvtss_f32(_mm_add_ps(pairs, _mm_permute_ps(pairs, _MM_SHUFFLE(1, 0, 3, 2))));
    const float sign = d < 0.0f ? -1.0f : 1.0f;  // take the shorter arc
    const float c = sign * d;
    __m128 k = _mm_setr_ps(1.0f - t, t, 0.0f, 0.0f);  // nearly parallel: linear
    if (1.0f - c > 0x1p-23f) {
        const float r = std::sqrt(std::fma(-c, c, 1.0f));
        const float theta = Atan2Positive_AVX2FMA(r, c);
        const SinCos4 sines = SinCos_AVX2FMA(_mm_mul_ps(k, _mm_set1_ps(theta)));
        k = _mm_div_ps(sines.sin, _mm_set1_ps(r));
    }
    const __m128 k0 = Lane<0>(k);
    const __m128 k1 = _mm_mul_ps(Lane<1>(k), _mm_set1_ps(sign));
    Store4(out, Fma(k1, b, _mm_mul_ps(k0, a)));
    return out;
}
