// The scan routines: scan.h's scan at four SSE2 lanes for every format, and at eight AVX2
// lanes (raster_avx2.cpp) for the 32-bit colour formats where the processor has AVX2.
#include "math/dispatch.h"
#include "scan.h"
#include "system/cpu.h"

namespace raster {

namespace {

// Four lanes in SSE2 registers; doubles in two halves of two lanes.
struct Sse2Lanes {
    // Four 32-bit lanes fill one 128-bit register, so a span group covers four pixels.
    static constexpr int kLanes = 4;
    using Floats = __m128;
    using Ints = __m128i;
    // A __m128d holds only two doubles, so four double lanes take two registers.
    struct Doubles {
        __m128d lo, hi;  // lanes 0-1, 2-3
    };

    static Floats Set1(float v) { return _mm_set1_ps(v); }
    static Doubles Set1(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
    static Ints Set1(int32_t v) { return _mm_set1_epi32(v); }
    static Floats RampF() { return _mm_set_ps(3, 2, 1, 0); }
    // _mm_set_pd lists its lanes high first, so lo holds 0, 1 and hi holds 2, 3, matching the lane
    // order of RampF and RampI.
    static Doubles RampD() { return {_mm_set_pd(1, 0), _mm_set_pd(3, 2)}; }
    static Ints RampI() { return _mm_set_epi32(3, 2, 1, 0); }

    static Floats Add(Floats a, Floats b) { return _mm_add_ps(a, b); }
    static Floats Mul(Floats a, Floats b) { return _mm_mul_ps(a, b); }
    static Floats Div(Floats a, Floats b) { return _mm_div_ps(a, b); }
    static Floats Min(Floats a, Floats b) { return _mm_min_ps(a, b); }
    static Ints ToInt(Floats a) { return _mm_cvtps_epi32(a); }

    static Doubles Add(Doubles a, Doubles b) {
        return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
    }
    static Doubles Sub(Doubles a, Doubles b) {
        return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
    }
    static Doubles Mul(Doubles a, Doubles b) {
        return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)};
    }
    static Doubles Min(Doubles a, Doubles b) {
        return {_mm_min_pd(a.lo, b.lo), _mm_min_pd(a.hi, b.hi)};
    }
    static Doubles Max(Doubles a, Doubles b) {
        return {_mm_max_pd(a.lo, b.lo), _mm_max_pd(a.hi, b.hi)};
    }
    // Each _mm_cvtpd_epi32 gives two int32 in its low 64 bits, rounded in the current mode; the
    // unpack joins them as lanes 0-1 from lo and 2-3 from hi.
    static Ints ToInt(Doubles a) {
        return _mm_unpacklo_epi64(_mm_cvtpd_epi32(a.lo), _mm_cvtpd_epi32(a.hi));
    }

    static Ints Add(Ints a, Ints b) { return _mm_add_epi32(a, b); }
    static Ints And(Ints a, Ints b) { return _mm_and_si128(a, b); }
    static Ints AndNot(Ints a, Ints b) { return _mm_andnot_si128(a, b); }
    static Ints Xor(Ints a, Ints b) { return _mm_xor_si128(a, b); }
    static Ints CmpGt(Ints a, Ints b) { return _mm_cmpgt_epi32(a, b); }
    // SSE2 has no blend instruction, so and/andnot/or does the selection; this works because masks
    // are whole lanes of ones or zeros.
    static Ints Select(Ints mask, Ints a, Ints b) {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    }
    // Masks are whole lanes, so any set byte sign bit means at least one lane is set.
    static bool Any(Ints mask) { return _mm_movemask_epi8(mask) != 0; }
    static Ints PackArgb(Ints b, Ints g, Ints r, Ints a) {
        // Saturating packs give the bytes b0-b3 g0-g3 r0-r3 a0-a3; unpacking pairs them up.
        const __m128i u = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(r, a));
        // The byte interleave gives b0 g0 b1 g1 …; interleaving that by 16 bits with r0 a0 r1 a1 …
        // gives the bytes B G R A per pixel, which is the little-endian ARGB word.
        const __m128i bg = _mm_unpacklo_epi8(u, _mm_srli_si128(u, 4));
        const __m128i ra = _mm_unpacklo_epi8(_mm_srli_si128(u, 8), _mm_srli_si128(u, 12));
        return _mm_unpacklo_epi16(bg, ra);
    }

    template <typename Word>
    static Ints LoadWords(const uint8_t* p) {
        // A 2-byte format reads exactly 8 bytes, which is four words; unpacking them with zero
        // widens each to 32 bits without sign.
        if constexpr (sizeof(Word) == 4)
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        else
            return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                      _mm_setzero_si128());
    }
    template <typename Word>
    static void StoreWords(uint8_t* p, Ints v) {
        if constexpr (sizeof(Word) == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        } else {
            // Pack 32 to 16 bits with a signed pack on values moved into the signed range.
            const __m128i bias = _mm_set1_epi32(0x8000);
            // The pack saturates signed values, so [0, 65535] is first shifted to [-32768, 32767]
            // and then shifted back by a 16-bit wrapping add. For example 0xFFFF becomes 0x7FFF,
            // passes through the pack, and wraps back to 0xFFFF. Only the low four words are
            // stored.
            const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(v, bias), _mm_sub_epi32(v, bias));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                             _mm_add_epi16(packed, _mm_set1_epi16(-0x8000)));
        }
    }
    static Ints FromArray(const uint32_t* lanes) {
        // This is an aligned load, so lanes must be 16-byte aligned, as LaneArray<4> is.
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    static void ToArray(uint32_t* lanes, Ints v) {
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    }
};

#if VANTOR_RASTER_AVX2
// Whether the processor has AVX2 and the operating system saves its registers, as the math
// library reads the processor (so VANTOR_CPU's stand-ins count); asked once.
bool ProcessorHasAvx2() {
    // The static's initialiser runs once, even with threads; later calls return the cached answer.
    static const bool has = [] {
        const MathFacts facts = ReadMathFacts();
        return facts.avx && facts.avx2 && facts.ymmState;
    }();
    return has;
}
#endif

}  // namespace

ScanFunction SelectScanOfWidth(uint32_t colourFormat, uint32_t depthFormat, int lanes) {
    // Eight lanes are used only when built with AVX2 and the host check passes; otherwise the
    // result is null.
    if (lanes == 8) {
#if VANTOR_RASTER_AVX2
        if (HostRunsAvx2Fma()) return SelectScanAvx2(colourFormat, depthFormat);
#endif
        return nullptr;
    }
    if (lanes != 4) return nullptr;
    using L = Sse2Lanes;
    // The colour format picks the store policy and ScanForDepth picks the depth policy. An unknown
    // format of either kind gives null.
    switch (colourFormat) {
        case kX8R8G8B8: return ScanForDepth<L, Colour32<false>>(depthFormat);
        case kA8R8G8B8: return ScanForDepth<L, Colour32<true>>(depthFormat);
        case kR8G8B8: return ScanForDepth<L, Colour24>(depthFormat);
        case kR5G6B5: return ScanForDepth<L, Colour16<kR5G6B5>>(depthFormat);
        case kX1R5G5B5: return ScanForDepth<L, Colour16<kX1R5G5B5>>(depthFormat);
        case kX4R4G4B4: return ScanForDepth<L, Colour16<kX4R4G4B4>>(depthFormat);
        default: return nullptr;
    }
}

// The eight-lane routine is preferred, but SelectScanAvx2 returns null for formats other than
// 32-bit colour. For example, kR5G6B5 on an AVX2 processor falls through to four lanes.
ScanFunction SelectScan(uint32_t colourFormat, uint32_t depthFormat) {
#if VANTOR_RASTER_AVX2
    if (ProcessorHasAvx2())
        if (const ScanFunction wide = SelectScanAvx2(colourFormat, depthFormat)) return wide;
#endif
    return SelectScanOfWidth(colourFormat, depthFormat, 4);
}

}  // namespace raster
