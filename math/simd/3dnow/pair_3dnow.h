// The 3DNow!/MMX instructions the 3DNow! set uses, as inline functions on a two-float
// register, built from SSE2 so that the set runs on every x86-64 processor.
//
// A Pair is one 64-bit multimedia register: two floats (lane 1, lane 2), two 32-bit
// integers or a mask, kept in the low half of an SSE register (the high half is not used).
// Each function says in one line what the set relies on. Two properties matter most:
// - Arithmetic never produces an infinity or a NaN: an overflowing result is the largest
//   finite float of the right sign, so a masked-out zero times the estimate of 1/0 is 0.
// - pfrcp and pfrsqrt give estimates of 14 and 15 bits; the two refinement steps that
//   follow them (pfrcpit1/pfrsqit1, then pfrcpit2) bring the result to full single
//   precision. The stand-in computes the refinement residual exactly (in double), as the
//   processor's wide internal datapath does.
// The register-state instruction femms has nothing to do here and is kept only to mark
// where the set leaves the multimedia state.
#pragma once

#include <emmintrin.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

namespace threednow {

struct Pair {
    __m128 v;
};

namespace detail {

inline __m128 Saturate(__m128 x) {
    // max/min return their second operand for a NaN, so a NaN operand ends up finite too.
    return _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-FLT_MAX)), _mm_set1_ps(FLT_MAX));
}

inline __m128 Low(__m128 x) { return _mm_castsi128_ps(_mm_move_epi64(_mm_castps_si128(x))); }

inline __m128i I(Pair a) { return _mm_castps_si128(a.v); }
inline Pair P(__m128i a) { return {_mm_castsi128_ps(a)}; }

// v rounded to the nearest value with `bits` significant bits, as a float; an infinite or
// out-of-range value becomes the largest finite float of its sign.
inline float RoundToBits(double v, int bits) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    const int drop = 53 - bits;
    u += uint64_t{1} << (drop - 1);
    u &= ~((uint64_t{1} << drop) - 1);
    double r;
    std::memcpy(&r, &u, sizeof r);
    if (!(r <= FLT_MAX && r >= -FLT_MAX)) return (u >> 63) ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(r);
}

inline __m128 Broadcast2(float x) { return _mm_setr_ps(x, x, 0.0f, 0.0f); }

}  // namespace detail

// ---- Constants and moves ------------------------------------------------------------

// A constant pair (lane 1, lane 2) from read-only data.
inline Pair pair(float l1, float l2) { return {_mm_setr_ps(l1, l2, 0.0f, 0.0f)}; }
// A constant pair given by its bit patterns.
inline Pair pairbits(uint32_t l1, uint32_t l2) {
    return detail::P(_mm_setr_epi32(static_cast<int>(l1), static_cast<int>(l2), 0, 0));
}

// movq load: two floats (8 bytes) from p; nothing past them is read.
inline Pair movq(const void* p) {
    return {_mm_castsi128_ps(_mm_loadl_epi64(static_cast<const __m128i*>(p)))};
}
// movq store: both lanes to 8 bytes at p.
inline void movq(void* p, Pair a) { _mm_storel_epi64(static_cast<__m128i*>(p), detail::I(a)); }
// movd load: one float (4 bytes) from p into lane 1; lane 2 is 0.
inline Pair movd(const float* p) { return {_mm_load_ss(p)}; }
// movd store: lane 1 to the float at p.
inline void movd(float* p, Pair a) { _mm_store_ss(p, a.v); }
// movd to a general register: the bits of lane 1.
inline int32_t movd(Pair a) { return _mm_cvtsi128_si32(detail::I(a)); }
// movd from a general register: the bits into lane 1; lane 2 is 0.
inline Pair movd(int32_t bits) { return detail::P(_mm_cvtsi32_si128(bits)); }

// femms: leaves the multimedia state (nothing to do in this stand-in).
inline void femms() {}

// ---- Packed single-precision arithmetic (saturating) --------------------------------

// pfadd: a + b per lane; overflow gives the largest finite float of the right sign.
inline Pair pfadd(Pair a, Pair b) { return {detail::Saturate(_mm_add_ps(a.v, b.v))}; }
// pfsub: a - b per lane, saturating.
inline Pair pfsub(Pair a, Pair b) { return {detail::Saturate(_mm_sub_ps(a.v, b.v))}; }
// pfsubr: b - a per lane, saturating.
inline Pair pfsubr(Pair a, Pair b) { return {detail::Saturate(_mm_sub_ps(b.v, a.v))}; }
// pfmul: a * b per lane, saturating; 0 times the largest float is 0.
inline Pair pfmul(Pair a, Pair b) { return {detail::Saturate(_mm_mul_ps(a.v, b.v))}; }
// pfmax: the larger of a and b per lane.
inline Pair pfmax(Pair a, Pair b) { return {_mm_max_ps(a.v, b.v)}; }
// pfmin: the smaller of a and b per lane.
inline Pair pfmin(Pair a, Pair b) { return {_mm_min_ps(a.v, b.v)}; }

// pfacc: horizontal add, (a1 + a2, b1 + b2), saturating.
inline Pair pfacc(Pair a, Pair b) {
    const __m128 lo = _mm_unpacklo_ps(a.v, b.v);  // a1 b1 a2 b2
    return {detail::Saturate(detail::Low(_mm_add_ps(lo, _mm_movehl_ps(lo, lo))))};
}
// pfnacc (extension): horizontal subtract, (a1 - a2, b1 - b2), saturating.
inline Pair pfnacc(Pair a, Pair b) {
    const __m128 lo = _mm_unpacklo_ps(a.v, b.v);
    return {detail::Saturate(detail::Low(_mm_sub_ps(lo, _mm_movehl_ps(lo, lo))))};
}
// pfpnacc (extension): horizontal subtract-and-add, (a1 - a2, b1 + b2), saturating.
inline Pair pfpnacc(Pair a, Pair b) {
    const __m128 lo = _mm_unpacklo_ps(a.v, b.v);
    const __m128 hi = _mm_movehl_ps(lo, lo);
    const __m128 diff = _mm_sub_ps(lo, hi), sum = _mm_add_ps(lo, hi);
    return {detail::Saturate(detail::Low(_mm_move_ss(sum, diff)))};
}

// ---- Compares and masks -------------------------------------------------------------

// pfcmpeq: all ones per lane where a == b, else zero.
inline Pair pfcmpeq(Pair a, Pair b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
// pfcmpge: all ones per lane where a >= b.
inline Pair pfcmpge(Pair a, Pair b) { return {_mm_cmpge_ps(a.v, b.v)}; }
// pfcmpgt: all ones per lane where a > b.
inline Pair pfcmpgt(Pair a, Pair b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
// pand: a AND b.
inline Pair pand(Pair a, Pair b) { return {_mm_and_ps(a.v, b.v)}; }
// pandn: (NOT a) AND b.
inline Pair pandn(Pair a, Pair b) { return {_mm_andnot_ps(a.v, b.v)}; }
// por: a OR b.
inline Pair por(Pair a, Pair b) { return {_mm_or_ps(a.v, b.v)}; }
// pxor: a XOR b (with a sign-bit pair: a negation).
inline Pair pxor(Pair a, Pair b) { return {_mm_xor_ps(a.v, b.v)}; }

// ---- Integer lanes ------------------------------------------------------------------

// pf2id: float to 32-bit integer per lane, truncating, saturating to the integer range.
inline Pair pf2id(Pair a) {
    const __m128 clamped =
        _mm_min_ps(_mm_max_ps(a.v, _mm_set1_ps(-2147483648.0f)), _mm_set1_ps(2147483520.0f));
    return detail::P(_mm_cvttps_epi32(clamped));
}
// pi2fd: 32-bit integer to float per lane.
inline Pair pi2fd(Pair a) { return {detail::Low(_mm_cvtepi32_ps(detail::I(a)))}; }
// paddd: 32-bit integer add per lane (wrapping).
inline Pair paddd(Pair a, Pair b) { return detail::P(_mm_add_epi32(detail::I(a), detail::I(b))); }
// psubd: 32-bit integer a - b per lane (wrapping).
inline Pair psubd(Pair a, Pair b) { return detail::P(_mm_sub_epi32(detail::I(a), detail::I(b))); }
// pslld: each 32-bit lane shifted left by n.
inline Pair pslld(Pair a, int n) { return detail::P(_mm_slli_epi32(detail::I(a), n)); }
// psrld: each 32-bit lane shifted right by n, filling with zeros.
inline Pair psrld(Pair a, int n) { return detail::P(_mm_srli_epi32(detail::I(a), n)); }
// pcmpeqd: all ones per 32-bit lane where a == b.
inline Pair pcmpeqd(Pair a, Pair b) {
    return detail::P(_mm_cmpeq_epi32(detail::I(a), detail::I(b)));
}
// pcmpgtd: all ones per 32-bit lane where a > b as signed integers.
inline Pair pcmpgtd(Pair a, Pair b) {
    return detail::P(_mm_cmpgt_epi32(detail::I(a), detail::I(b)));
}
// packssdw: the four 32-bit lanes a1 a2 b1 b2 to four signed-saturated 16-bit words.
inline Pair packssdw(Pair a, Pair b) {
    const __m128i both = _mm_unpacklo_epi64(detail::I(a), detail::I(b));
    return detail::P(_mm_move_epi64(_mm_packs_epi32(both, _mm_setzero_si128())));
}
// packsswb: the eight 16-bit words of a and b to eight signed-saturated bytes.
inline Pair packsswb(Pair a, Pair b) {
    const __m128i both = _mm_unpacklo_epi64(detail::I(a), detail::I(b));
    return detail::P(_mm_move_epi64(_mm_packs_epi16(both, _mm_setzero_si128())));
}
// pmovmskb (extension): the top bit of each of the eight bytes, as an 8-bit mask.
inline int32_t pmovmskb(Pair a) { return _mm_movemask_epi8(detail::I(a)) & 0xff; }

// ---- Shuffles -----------------------------------------------------------------------

// punpckldq: (a1, b1).
inline Pair punpckldq(Pair a, Pair b) { return {detail::Low(_mm_unpacklo_ps(a.v, b.v))}; }
// punpckhdq: (a2, b2).
inline Pair punpckhdq(Pair a, Pair b) {
    const __m128 lo = _mm_unpacklo_ps(a.v, b.v);
    return {_mm_movehl_ps(_mm_setzero_ps(), lo)};
}
// pswapd (extension): (a2, a1).
inline Pair pswapd(Pair a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 2, 0, 1))}; }

// ---- Estimates and their refinement -------------------------------------------------

// pfrcp: 1 / (lane 1 of a) to 14 bits, in both lanes; 1/±0 gives ±the largest float.
inline Pair pfrcp(Pair a) {
    const double d = _mm_cvtss_f32(a.v);
    return {detail::Broadcast2(detail::RoundToBits(1.0 / d, 14))};
}
// pfrsqrt: 1 / sqrt(|lane 1 of a|) to 15 bits with the sign of lane 1, in both lanes;
// 1/sqrt(±0) gives ±the largest float.
inline Pair pfrsqrt(Pair a) {
    const float s = _mm_cvtss_f32(a.v);
    const double m = 1.0 / __builtin_sqrt(static_cast<double>(__builtin_fabsf(s)));
    return {detail::Broadcast2(detail::RoundToBits(__builtin_signbit(s) ? -m : m, 15))};
}
// pfrcpit1: first reciprocal refinement step of d with its estimate r0, per lane.
inline Pair pfrcpit1(Pair d, Pair r0) {
    const __m128d e =
        _mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_cvtps_pd(d.v), _mm_cvtps_pd(r0.v)));
    return {detail::Saturate(_mm_cvtpd_ps(e))};
}
// pfrsqit1: first reciprocal-square-root refinement step of r0 * r0 with s, per lane; the
// sign of s is ignored, as by pfrsqrt.
inline Pair pfrsqit1(Pair r0squared, Pair s) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), s.v);
    const __m128d p = _mm_mul_pd(_mm_cvtps_pd(r0squared.v), _mm_cvtps_pd(magnitude));
    const __m128d e = _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(1.0), p), _mm_set1_pd(0.5));
    return {detail::Saturate(_mm_cvtpd_ps(e))};
}
// pfrcpit2: second refinement step (of either estimate) from the first step's result and
// the estimate r0, per lane: the refined value, saturating.
inline Pair pfrcpit2(Pair step1, Pair r0) {
    const __m128d x0 = _mm_cvtps_pd(r0.v);
    const __m128d r = _mm_add_pd(x0, _mm_mul_pd(x0, _mm_cvtps_pd(step1.v)));
    return {detail::Saturate(_mm_cvtpd_ps(r))};
}

}  // namespace threednow
