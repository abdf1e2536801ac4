// Quaternion operations of the SSE set (the SSE2 set installs the same functions except
// QuatInverse, which it leaves portable, and QuatRotationYawPitchRoll, which it builds on
// its own sine-cosine kernel).
//
// What differs from quaternion.cpp: single-precision lanes; normalisation and inverse use
// refined estimates with no zero guard and no "already unit length" shortcut (a zero
// quaternion gives NaNs); the yaw-pitch-roll sines and cosines come from a polynomial
// kernel (kernels_sse.cpp) instead of the C library.

#include "math/impl.h"
#include "sse_common.h"

using namespace sse;

// w2 q1 + x2 (w1, z1, y1, x1)(+ - + -) + y2 (z1, w1, x1, y1)(+ + - -)
//        + z2 (y1, x1, w1, z1)(- + + -), summed in that order.
Quat* QuatMultiply_SSE(Quat* out, const Quat* q1, const Quat* q2) {
    __m128 a = Load4(q1), b = Load4(q2);
    __m128 tx = _mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)), Load(kSignsX));
    __m128 ty = _mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)), Load(kSignsY));
    __m128 tz = _mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)), Load(kSignsZ));
    __m128 r = _mm_add_ps(_mm_mul_ps(Splat<3>(b), a), _mm_mul_ps(Splat<0>(b), tx));
    r = _mm_add_ps(r, _mm_mul_ps(Splat<1>(b), ty));
    Store4(out, _mm_add_ps(r, _mm_mul_ps(Splat<2>(b), tz)));
    return out;
}

// N = (x^2 + y^2) + (z^2 + w^2), no test: a zero quaternion gives NaNs.
Quat* QuatNormalize_SSE(Quat* out, const Quat* q) {
    __m128 p = Load4(q);
    Store4(out, _mm_mul_ps(p, ReciprocalSqrt(SumSquaresXY(p))));
    return out;
}

// (-x, -y, -z, w) times the refined reciprocal of (x^2 + z^2) + (y^2 + w^2); no zero guard
// (a zero quaternion gives NaNs) and no unit-length shortcut.
Quat* QuatInverse_SSE(Quat* out, const Quat* q) {
    __m128 p = Load4(q);
    __m128 n = SumSquaresXZ(p);
    Store4(out, _mm_mul_ps(_mm_xor_ps(p, Load(kConjugate)), Reciprocal(n)));
    return out;
}

// Plain scalar code, the portable algorithm with one difference at the edge: a NaN trace
// takes the first branch. The largest diagonal element is chosen by comparing the
// diagonal directly (ties keep the lower index), which picks the same index as comparing
// 1 + m_ii - m_jj - m_kk.
Quat* QuatRotationMatrix_SSE(Quat* out, const Mat4* m) {
    const float* e = &m->_11;  // element (row a, column b), counted from 0, is e[4a + b]
    const float m11 = m->_11, m22 = m->_22, m33 = m->_33;
    const float t = (m11 + m22) + m33;
    float q[4];  // x, y, z, w
    if (!(t <= 0.0f)) {
        const float s = std::sqrt(t + 1.0f) * 0.5f;
        const float f = 0.25f / s;
        q[0] = (m->_23 - m->_32) * f;
        q[1] = (m->_31 - m->_13) * f;
        q[2] = (m->_12 - m->_21) * f;
        q[3] = s;
    } else {
        int i = m22 > m11 ? 1 : 0;
        const float mii = i == 1 ? m22 : m11;
        if (!(mii >= m33)) i = 2;
        static constexpr int kNext[3] = {1, 2, 0};
        const int j = kNext[i], k = kNext[j];
        const float s = std::sqrt(((e[5 * i] - e[5 * j]) - e[5 * k]) + 1.0f) * 0.5f;
        const float f = 0.25f / s;
        q[i] = s;
        q[j] = (e[4 * i + j] + e[4 * j + i]) * f;
        q[k] = (e[4 * i + k] + e[4 * k + i]) * f;
        q[3] = (e[4 * j + k] - e[4 * k + j]) * f;
    }
    out->x = q[0];
    out->y = q[1];
    out->z = q[2];
    out->w = q[3];
    return out;
}

// Sines and cosines of the three half angles in one kernel call, then
// x = cr cy sp + sr sy cp, y = cr sy cp - sr cy sp, z = sr cy cp - cr sy sp,
// w = cr cy cp + sr sy sp, each product formed left to right.
Quat* QuatYawPitchRollWithKernel(Quat* out, float yaw, float pitch, float roll,
                                 void (*sinCosLanes)(const float*, float*, float*)) {
    alignas(16) float half[4];
    alignas(16) float cosines[4];
    _mm_store_ps(half, _mm_mul_ps(_mm_setr_ps(roll, pitch, yaw, 0.0f), Load(kHalfXYZ)));
    sinCosLanes(half, half, cosines);
    __m128 s = _mm_load_ps(half), c = _mm_load_ps(cosines);
    __m128 lo = _mm_unpacklo_ps(s, c);                                       // sr, cr, sp, cp
    __m128 hi = _mm_unpackhi_ps(s, c);                                       // sy, cy, -, -
    __m128 a = _mm_mul_ps(_mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 1, 1)),   // cr cr sr cr
                          _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 1, 0, 1)));  // cy sy cy cy
    a = _mm_mul_ps(a, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(3, 3, 3, 2)));      // sp cp cp cp
    __m128 b = _mm_mul_ps(_mm_shuffle_ps(lo, lo, _MM_SHUFFLE(0, 1, 0, 0)),   // sr sr cr sr
                          _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(0, 0, 1, 0)));  // sy cy sy sy
    b = _mm_mul_ps(b, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 2, 2, 3)));      // cp sp sp sp
    Store4(out, _mm_add_ps(a, _mm_xor_ps(b, Load(kYawPitchRollSigns))));
    return out;
}

Quat* QuatRotationYawPitchRoll_SSE(Quat* out, float yaw, float pitch, float roll) {
    return QuatYawPitchRollWithKernel(out, yaw, pitch, roll, SinCosLanes_SSE);
}
