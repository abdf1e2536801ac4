// Shared pieces of the SSE set: its constants, loads and stores that touch exactly an
// argument's bytes, and the refined estimates. SSE instructions only (xmmintrin.h).
//
// Memory access: every argument may sit at any 4-byte alignment. 16-byte objects (Vec4,
// Quat, Plane, Mat4 rows) are read with unaligned loads, which cost the same as aligned
// ones on current processors (the transformations and the determinant also have a path
// for a 16-byte aligned matrix, whose rows then serve directly as memory operands). A Vec2 is
// read and written as exactly 8 bytes and a Vec3 as exactly 12 (its x, y pair plus z),
// so nothing past an argument's end is ever touched.
#pragma once

// The SSE set is compiled for SSE alone: x86-64 would otherwise let the compiler pick
// SSE2 instructions (packed integer operations, for one) in code meant to run on any SSE
// processor. Everything after this line is SSE-only, so the files of this folder include
// no standard header of their own: they come in through this one, after the switch.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#pragma GCC target("no-sse2")
#endif

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "kernels_sse.h"
#include "math/vantor_math.h"

namespace sse {

// A 16-byte constant in read-only data, given by the bit pattern of each lane.
struct alignas(16) Const4 {
    uint32_t bits[4];
};
inline __m128 Load(const Const4& c) { return _mm_load_ps(reinterpret_cast<const float*>(c.bits)); }

constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kOnes = 0xffffffffu;
constexpr uint32_t kNegZero = 0x80000000u;
constexpr uint32_t kZero = 0x00000000u;
constexpr uint32_t kOne = 0x3f800000u;        // 1.0
constexpr uint32_t kHalf = 0x3f000000u;       // 0.5
constexpr uint32_t kThree = 0x40400000u;      // 3.0
constexpr uint32_t kTiny46 = 0x28800000u;     // 1.4210855e-14, 2^-46
constexpr uint32_t kMinNormal = 0x00800000u;  // 1.1754944e-38, 2^-126

constexpr uint32_t kAbs = 0x7fffffffu;

// The vector constants (constants_sse.cpp). Hidden, so that code in the shared library
// reaches them directly rather than through the global offset table.
#pragma GCC visibility push(hidden)
extern const Const4 kHalf4, kThree4, kTiny46x4, kMinNormal4;
extern const Const4 kSignAll, kAbs4, kXYZMask, kFlipYW, kFlipXZ;
extern const Const4 kHermiteA, kHermiteC, kHermiteB, kHermiteD;
extern const Const4 kCatmullA, kCatmullC, kCatmullB, kCatmullD;
extern const Const4 kIdentityKeepSign[4], kLaneMask[4], kNegZeroElsewhere[4], kMinusTwoXYZ;
extern const Const4 kSignsX, kSignsY, kSignsZ, kConjugate, kYawPitchRollSigns, kHalfXYZ;
extern const Const4 kTwoOverPi4, kRound4, kPiHalf4x[4];
extern const Const4 kS1x4, kS2x4, kS3x4, kC1x4, kC2x4, kC3x4, kOne4, kMinusHalf4;
#pragma GCC visibility pop

// Lane accessors and broadcasts.
template <int i>
inline __m128 Splat(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
}
inline float Lane0(__m128 v) { return _mm_cvtss_f32(v); }

// (x, y, 0, 0) from exactly 8 bytes.
inline __m128 LoadVec2(const Vec2* v) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(v));
}
// (x, y, z, 0) from exactly 12 bytes: z first, then the x, y pair.
inline __m128 LoadVec3(const Vec3* v) {
    __m128 z = _mm_load_ss(&v->z);  // (z, 0, 0, 0)
    return _mm_loadl_pi(_mm_movelh_ps(z, z), reinterpret_cast<const __m64*>(v));
}
inline __m128 Load4(const void* p) { return _mm_loadu_ps(static_cast<const float*>(p)); }
inline __m128 LoadRow(const Mat4* m, int row) { return _mm_loadu_ps(&m->_11 + 4 * row); }
// A row of a matrix known to be 16-byte aligned (kAligned: an aligned load the compiler
// folds into the arithmetic as a memory operand) or not.
inline bool IsAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }
template <bool kAligned>
inline __m128 Row(const Mat4* m, int row) {
    if constexpr (kAligned) return _mm_load_ps(&m->_11 + 4 * row);
    return _mm_loadu_ps(&m->_11 + 4 * row);
}

inline void StoreVec2(Vec2* out, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(out), v); }
inline void StoreVec3(Vec3* out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
}
inline void Store4(void* p, __m128 v) { _mm_storeu_ps(static_cast<float*>(p), v); }
inline void StoreRow(Mat4* m, int row, __m128 v) { _mm_storeu_ps(&m->_11 + 4 * row, v); }

// Refined reciprocal: estimate r0, then one Newton step r = (r0 + r0) - (d r0) r0.
inline __m128 Reciprocal(__m128 d) {
    __m128 r0 = _mm_rcp_ps(d);
    return _mm_sub_ps(_mm_add_ps(r0, r0), _mm_mul_ps(_mm_mul_ps(d, r0), r0));
}
// Refined reciprocal square root: r = 0.5 r0 (3 - s r0^2). s = 0 gives NaN (the estimate
// is infinite); a positive s below 2^-126 does too.
inline __m128 ReciprocalSqrt(__m128 s) {
    __m128 r0 = _mm_rsqrt_ps(s);
    __m128 h = _mm_mul_ps(_mm_mul_ps(s, r0), r0);
    return _mm_mul_ps(_mm_mul_ps(Load(kHalf4), r0), _mm_sub_ps(Load(kThree4), h));
}

// (x^2 + y^2) + (z^2 + w^2) in every lane; with w = 0 this is (x^2 + y^2) + z^2.
inline __m128 SumSquaresXY(__m128 v) {
    __m128 sq = _mm_mul_ps(v, v);
    __m128 t =
        _mm_add_ps(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 3, 0, 1)));  // x+y, y+x, z+w, w+z
    return _mm_add_ps(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2)));
}
// (x^2 + z^2) + (y^2 + w^2) in every lane; with w = 0 this is (x^2 + z^2) + y^2.
inline __m128 SumSquaresXZ(__m128 v) {
    __m128 sq = _mm_mul_ps(v, v);
    __m128 t =
        _mm_add_ps(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 0, 3, 2)));  // x+z, y+w, z+x, w+y
    return _mm_add_ps(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1)));
}

}  // namespace sse
