// scan.h's scan at eight AVX2 lanes for the 32-bit colour formats. Compiled with -mavx2 (and
// without FMA: every product and sum is rounded on its own, as at four lanes) and run only
// where the processor has AVX2. Nothing here is seen outside this file but SelectScanAvx2.
#if VANTOR_RASTER_AVX2

#include <immintrin.h>

#include "scan.h"

namespace raster {

namespace {

// Eight lanes in AVX2 registers; doubles in two halves of four lanes.
struct Avx2Lanes {
    static constexpr int kLanes = 8;
    using Floats = __m256;
    using Ints = __m256i;
    struct Doubles {
        __m256d lo, hi;  // lanes 0-3, 4-7
    };

    static Floats Set1(float v) { return _mm256_set1_ps(v); }
    static Doubles Set1(double v) { return {_mm256_set1_pd(v), _mm256_set1_pd(v)}; }
    static Ints Set1(int32_t v) { return _mm256_set1_epi32(v); }
    static Floats RampF() { return _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0); }
    static Doubles RampD() { return {_mm256_set_pd(3, 2, 1, 0), _mm256_set_pd(7, 6, 5, 4)}; }
    static Ints RampI() { return _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0); }

    static Floats Add(Floats a, Floats b) { return _mm256_add_ps(a, b); }
    static Floats Mul(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
    static Floats Div(Floats a, Floats b) { return _mm256_div_ps(a, b); }
    static Floats Min(Floats a, Floats b) { return _mm256_min_ps(a, b); }
    static Ints ToInt(Floats a) { return _mm256_cvtps_epi32(a); }

    static Doubles Add(Doubles a, Doubles b) {
        return {_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)};
    }
    static Doubles Sub(Doubles a, Doubles b) {
        return {_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)};
    }
    static Doubles Mul(Doubles a, Doubles b) {
        return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)};
    }
    static Doubles Min(Doubles a, Doubles b) {
        return {_mm256_min_pd(a.lo, b.lo), _mm256_min_pd(a.hi, b.hi)};
    }
    static Doubles Max(Doubles a, Doubles b) {
        return {_mm256_max_pd(a.lo, b.lo), _mm256_max_pd(a.hi, b.hi)};
    }
    static Ints ToInt(Doubles a) {
        return _mm256_set_m128i(_mm256_cvtpd_epi32(a.hi), _mm256_cvtpd_epi32(a.lo));
    }

    static Ints Add(Ints a, Ints b) { return _mm256_add_epi32(a, b); }
    static Ints And(Ints a, Ints b) { return _mm256_and_si256(a, b); }
    static Ints AndNot(Ints a, Ints b) { return _mm256_andnot_si256(a, b); }
    static Ints Xor(Ints a, Ints b) { return _mm256_xor_si256(a, b); }
    static Ints CmpGt(Ints a, Ints b) { return _mm256_cmpgt_epi32(a, b); }
    // Masks are whole lanes of ones or zeros, so a byte blend selects whole lanes.
    static Ints Select(Ints mask, Ints a, Ints b) { return _mm256_blendv_epi8(b, a, mask); }
    static bool Any(Ints mask) { return !_mm256_testz_si256(mask, mask); }
    static Ints PackArgb(Ints b, Ints g, Ints r, Ints a) {
        // Saturating packs give, in each half, the bytes b0-b3 g0-g3 r0-r3 a0-a3 of its four
        // pixels; a shuffle puts each pixel's four together.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(b, g), _mm256_packus_epi32(r, a));
        const __m256i order =
            _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                             5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        return _mm256_shuffle_epi8(bytes, order);
    }

    template <typename Word>
    static Ints LoadWords(const uint8_t* p) {
        if constexpr (sizeof(Word) == 4)
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        else
            return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    template <typename Word>
    static void StoreWords(uint8_t* p, Ints v) {
        if constexpr (sizeof(Word) == 4) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
        } else {
            // The words fit 16 bits: an unsigned saturating pack keeps them as they are.
            const __m128i packed =
                _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
        }
    }
    static Ints FromArray(const uint32_t* lanes) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    }
    static void ToArray(uint32_t* lanes, Ints v) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    }
};

}  // namespace

ScanFunction SelectScanAvx2(uint32_t colourFormat, uint32_t depthFormat) {
    switch (colourFormat) {
        case kX8R8G8B8: return ScanForDepth<Avx2Lanes, Colour32<false>>(depthFormat);
        case kA8R8G8B8: return ScanForDepth<Avx2Lanes, Colour32<true>>(depthFormat);
        default: return nullptr;
    }
}

}  // namespace raster

#endif
