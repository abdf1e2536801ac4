// The SSE2 intrinsics the rasteriser is written in: the processor's own on x86; elsewhere
// (ARM64) SIMDe's forms of the same operations (Debian's libsimde-dev, header only), which
// give the same results through NEON, so every processor draws the same pixels.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>

#if defined(__aarch64__)
#include <arm_neon.h>

#include <cstdint>

// SIMDe rounds the conversions' ties away from zero; x86, in its default mode, rounds them
// to even (a depth of exactly half a step would otherwise come out one higher). These do as
// x86 does: to nearest, ties to even, and 0x80000000 for NaN and values out of range.
inline simde__m128i VantorCvtpdEpi32(simde__m128d a) {
    const float64x2_t r = vrndnq_f64(simde__m128d_to_neon_f64(a));
    const uint64x2_t inRange = vandq_u64(vcgeq_f64(r, vdupq_n_f64(-2147483648.0)),
                                         vcleq_f64(r, vdupq_n_f64(2147483647.0)));
    const int64x2_t i = vbslq_s64(inRange, vcvtq_s64_f64(r), vdupq_n_s64(INT32_MIN));
    return simde__m128i_from_neon_i32(vcombine_s32(vmovn_s64(i), vdup_n_s32(0)));
}
inline simde__m128i VantorCvtpsEpi32(simde__m128 a) {
    const float32x4_t r = vrndnq_f32(simde__m128_to_neon_f32(a));
    const uint32x4_t inRange = vandq_u32(vcgeq_f32(r, vdupq_n_f32(-2147483648.0f)),
                                         vcltq_f32(r, vdupq_n_f32(2147483648.0f)));
    return simde__m128i_from_neon_i32(vbslq_s32(inRange, vcvtq_s32_f32(r), vdupq_n_s32(INT32_MIN)));
}
#undef _mm_cvtpd_epi32
#undef _mm_cvtps_epi32
#define _mm_cvtpd_epi32(a) VantorCvtpdEpi32(a)
#define _mm_cvtps_epi32(a) VantorCvtpsEpi32(a)
#endif
#endif
