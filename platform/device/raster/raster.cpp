// Scan conversion: the rows and spans a set-up triangle covers under the top-left rule, the
// depth test (less-or-equal) with depth writes in the depth buffer's own format, and Gouraud
// colour interpolated perspective-correctly, stored in the colour buffer's own format.
// Spans are worked four pixels at a time with SSE2.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pipeline.h"
#include "pixel.h"
#include "sse2.h"

namespace raster {

namespace {

// Four 32-bit lanes from n <= 4 words at p; the rest zero. Full groups load directly; the
// last, partial group of a span must not touch memory past its end.
template <typename Word>
inline __m128i Load4(const uint8_t* p, int n) {
    if (sizeof(Word) == 4 && n == 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (sizeof(Word) == 2 && n == 4)
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                  _mm_setzero_si128());
    alignas(16) uint32_t lanes[4] = {};
    for (int i = 0; i < n; ++i) {
        Word w;
        std::memcpy(&w, p + sizeof(Word) * i, sizeof(Word));
        lanes[i] = w;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// Stores the low sizeof(Word) bytes of the first n lanes of v at p.
template <typename Word>
inline void Store4(uint8_t* p, int n, __m128i v) {
    if (sizeof(Word) == 4 && n == 4) return _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    if (sizeof(Word) == 2 && n == 4) {
        // Pack 32 to 16 bits with a signed pack on values moved into the signed range.
        const __m128i bias = _mm_set1_epi32(0x8000);
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(v, bias), _mm_sub_epi32(v, bias));
        return _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                                _mm_add_epi16(packed, _mm_set1_epi16(-0x8000)));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    for (int i = 0; i < n; ++i) {
        const Word w = Word(lanes[i]);
        std::memcpy(p + sizeof(Word) * i, &w, sizeof(Word));
    }
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// ---- Depth formats. Test compares four quantised depths with the stored ones, stores the
// passing ones and returns the lanes that pass. Depths arrive as value - 2^31 (a signed
// word), so that unsigned values of up to 32 bits compare with the signed compare.

struct NoDepth {
    static constexpr bool kEnabled = false;
    static constexpr int kBytes = 0;
};

template <typename Word, uint32_t kMax>
struct DepthFormat {
    static constexpr bool kEnabled = true;
    static constexpr int kBytes = sizeof(Word);
    static constexpr double kTop = double(kMax);
    static __m128i Test(uint8_t* row, int x, int n, __m128i biased, __m128i live) {
        uint8_t* p = row + sizeof(Word) * size_t(x);
        const __m128i sign = _mm_set1_epi32(int(0x80000000u));
        __m128i stored = Load4<Word>(p, n);
        if (kMax == 0xFFFFFFu) stored = _mm_and_si128(stored, _mm_set1_epi32(int(kMax)));
        const __m128i fail = _mm_cmpgt_epi32(biased, _mm_xor_si128(stored, sign));
        const __m128i pass = _mm_andnot_si128(fail, live);
        if (_mm_movemask_epi8(pass) != 0)
            Store4<Word>(p, n, Select(pass, _mm_xor_si128(biased, sign), stored));
        return pass;
    }
};
using Depth16 = DepthFormat<uint16_t, 0xFFFFu>;
using Depth24 = DepthFormat<uint32_t, 0xFFFFFFu>;  // X byte written as zero
using Depth32 = DepthFormat<uint32_t, 0xFFFFFFFFu>;

// ---- Colour formats. Store writes the passing lanes of four ARGB words.

template <uint32_t kFormat>
struct Colour16 {
    static constexpr bool kAlpha = false;
    static constexpr int kBytes = 2;
    static void Store(uint8_t* row, int x, int n, __m128i argb, __m128i pass) {
        alignas(16) uint32_t c[4], m[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), argb);
        _mm_store_si128(reinterpret_cast<__m128i*>(m), pass);
        for (int i = 0; i < n; ++i)
            if (m[i]) {
                const uint16_t v = uint16_t(PackColour(kFormat, c[i]));
                std::memcpy(row + 2 * size_t(x + i), &v, 2);
            }
    }
};
struct Colour24 {
    static constexpr bool kAlpha = false;
    static constexpr int kBytes = 3;
    static void Store(uint8_t* row, int x, int n, __m128i argb, __m128i pass) {
        alignas(16) uint32_t c[4], m[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), argb);
        _mm_store_si128(reinterpret_cast<__m128i*>(m), pass);
        for (int i = 0; i < n; ++i)
            if (m[i]) Store24(row + 3 * size_t(x + i), c[i]);
    }
};
// 32-bit words; X8R8G8B8 writes its X byte as ones, A8R8G8B8 keeps the interpolated alpha.
template <bool kHasAlpha>
struct Colour32 {
    static constexpr bool kAlpha = kHasAlpha;
    static constexpr int kBytes = 4;
    static void Store(uint8_t* row, int x, int n, __m128i argb, __m128i pass) {
        uint8_t* p = row + 4 * size_t(x);
        if (!kHasAlpha) argb = _mm_or_si128(argb, _mm_set1_epi32(int(0xFF000000u)));
        // A group that passes whole needs no read of what it overwrites.
        if (n == 4 && _mm_movemask_epi8(pass) == 0xFFFF)
            return _mm_storeu_si128(reinterpret_cast<__m128i*>(p), argb);
        Store4<uint32_t>(p, n, Select(pass, argb, Load4<uint32_t>(p, n)));
    }
};

// One channel of four pixels, colour / w times w, rounded to nearest and saturated.
inline __m128i Channel(__m128 cw, __m128 w) {
    const __m128 c = _mm_min_ps(_mm_max_ps(_mm_mul_ps(cw, w), _mm_setzero_ps()), _mm_set1_ps(255));
    return _mm_cvtps_epi32(c);
}

// Pixels [x0, x1] of the span that starts at column origin, in a row whose last column is
// last. Every value is evaluated from the span's start at each pixel (start + step x k, k
// the pixel's distance from origin) rather than accumulated, so rounding does not build up
// along long spans, and a pixel gets the same values whichever part of its span is drawn.
// Pixels go in groups of four from a column that is a multiple of four, so that the groups
// inside a span are whole and never reach across the edge of a tile; the lanes outside
// [x0, x1] keep what they hold.
template <class C, class D>
void ScanSpan(const Triangle& t, uint8_t* colourRow, uint8_t* depthRow, int y, int origin, int x0,
              int x1, int last) {
    const double ox = double(origin) - t.x0, oy = double(y) - t.y0;
    const __m128d z0 = _mm_set1_pd(t.z + t.dzdx * ox + t.dzdy * oy);
    const __m128d dz = _mm_set1_pd(t.dzdx);
    const __m128 q0 = _mm_set1_ps(float(t.q + t.dqdx * ox + t.dqdy * oy));
    const __m128 dq = _mm_set1_ps(float(t.dqdx));
    __m128 c0[4], dc[4];
    for (int i = 0; i < 4; ++i) {
        c0[i] = _mm_set1_ps(float(t.c[i] + t.dcdx[i] * ox + t.dcdy[i] * oy));
        dc[i] = _mm_set1_ps(float(t.dcdx[i]));
    }
    const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
    const int first = x0 & ~3;
    const float skip = float(first - origin);
    __m128 k = _mm_add_ps(_mm_set_ps(3, 2, 1, 0), _mm_set1_ps(skip));
    __m128d kLo = _mm_add_pd(_mm_set_pd(1, 0), _mm_set1_pd(skip));
    __m128d kHi = _mm_add_pd(_mm_set_pd(3, 2), _mm_set1_pd(skip));
    const __m128i from = _mm_set1_epi32(x0 - 1), to = _mm_set1_epi32(x1 + 1);
    for (int x = first; x <= x1; x += 4) {
        const int n = std::min(4, last - x + 1);  // lanes inside the row
        const __m128i column = _mm_add_epi32(lane, _mm_set1_epi32(x));
        __m128i pass = _mm_and_si128(_mm_cmpgt_epi32(column, from), _mm_cmplt_epi32(column, to));
        if constexpr (D::kEnabled) {
            // Quantise: round(clamp(z, 0, 1) x top) - 2^31, exact in double for 32 bits.
            const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
            const __m128d top = _mm_set1_pd(D::kTop), bias = _mm_set1_pd(2147483648.0);
            __m128d zl = _mm_add_pd(z0, _mm_mul_pd(dz, kLo));
            __m128d zh = _mm_add_pd(z0, _mm_mul_pd(dz, kHi));
            zl = _mm_sub_pd(_mm_mul_pd(_mm_min_pd(_mm_max_pd(zl, zero), one), top), bias);
            zh = _mm_sub_pd(_mm_mul_pd(_mm_min_pd(_mm_max_pd(zh, zero), one), top), bias);
            const __m128i biased = _mm_unpacklo_epi64(_mm_cvtpd_epi32(zl), _mm_cvtpd_epi32(zh));
            pass = D::Test(depthRow, x, n, biased, pass);
            kLo = _mm_add_pd(kLo, _mm_set1_pd(4.0));
            kHi = _mm_add_pd(kHi, _mm_set1_pd(4.0));
        }
        if (_mm_movemask_epi8(pass) != 0) {
            const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(q0, _mm_mul_ps(dq, k)));
            // Channels in the byte order of an ARGB word in memory: blue, green, red, alpha.
            __m128i argb = Channel(_mm_add_ps(c0[0], _mm_mul_ps(dc[0], k)), w);
            argb = _mm_or_si128(
                argb, _mm_slli_epi32(Channel(_mm_add_ps(c0[1], _mm_mul_ps(dc[1], k)), w), 8));
            argb = _mm_or_si128(
                argb, _mm_slli_epi32(Channel(_mm_add_ps(c0[2], _mm_mul_ps(dc[2], k)), w), 16));
            if (C::kAlpha)
                argb = _mm_or_si128(
                    argb, _mm_slli_epi32(Channel(_mm_add_ps(c0[3], _mm_mul_ps(dc[3], k)), w), 24));
            else
                argb = _mm_or_si128(argb, _mm_set1_epi32(int(0xFF000000u)));
            C::Store(colourRow, x, n, argb, pass);
        }
        k = _mm_add_ps(k, _mm_set1_ps(4.0f));
    }
}

template <class C, class D>
void ScanTriangle(const Triangle& t, const Target& target, const ScanRect& rect) {
    const int y0 = std::max(t.yMin, rect.rowBegin), y1 = std::min(t.yMax, rect.rowEnd - 1);
    if (y0 > y1) return;
    const int64_t left = rect.columnBegin, right = rect.columnEnd - 1;
    // Edges are set up at row yMin; move them on to y0.
    EdgeWalk e[3] = {t.edge[0], t.edge[1], t.edge[2]};
    if (const int64_t skip = y0 - t.yMin; skip > 0) {
        for (EdgeWalk& w : e) {
            if (w.kind == 2) {
                w.k += w.stepK * skip;
                continue;
            }
            const int64_t r = w.r + w.stepR * skip;
            w.q += w.stepQ * skip + r / w.d;
            w.r = r % w.d;
        }
    }
    uint8_t* colourRow = target.colour.pixels + std::ptrdiff_t(y0) * target.colour.pitch;
    uint8_t* depthRow =
        D::kEnabled ? target.depth.pixels + std::ptrdiff_t(y0) * target.depth.pitch : nullptr;
    for (int y = y0; y <= y1; ++y) {
        int64_t lo = 0, hi = t.xLimit;
        bool rowOpen = true;
        for (EdgeWalk& w : e) {
            switch (w.kind) {
                case 0: lo = std::max(lo, -w.q); break;
                case 1: hi = std::min(hi, w.q); break;
                default:
                    rowOpen = rowOpen && w.k >= 0;
                    w.k += w.stepK;
                    continue;
            }
            w.q += w.stepQ;
            w.r += w.stepR;
            if (w.r >= w.d) ++w.q, w.r -= w.d;
        }
        const int64_t from = std::max(lo, left), to = std::min(hi, right);
        if (rowOpen && from <= to) {
            // The next row's span lies about here: ask for its cache lines now, so that they
            // arrive while this row is worked.
            if (y < y1 && !rect.cached) {
                for (int64_t x = from; x <= to; x += 64 / C::kBytes)
                    _mm_prefetch(reinterpret_cast<const char*>(colourRow + target.colour.pitch +
                                                               x * C::kBytes),
                                 _MM_HINT_T0);
                if (D::kEnabled)
                    for (int64_t x = from; x <= to; x += 64 / std::max(D::kBytes, 1))
                        _mm_prefetch(reinterpret_cast<const char*>(depthRow + target.depth.pitch +
                                                                   x * D::kBytes),
                                     _MM_HINT_T0);
            }
            ScanSpan<C, D>(t, colourRow, depthRow, y, int(lo), int(from), int(to), t.xLimit);
        }
        colourRow += target.colour.pitch;
        if (D::kEnabled) depthRow += target.depth.pitch;
    }
}

template <class C>
ScanFunction ForDepth(uint32_t depthFormat) {
    switch (depthFormat) {
        case 0: return ScanTriangle<C, NoDepth>;
        case kD16: return ScanTriangle<C, Depth16>;
        case kD24X8: return ScanTriangle<C, Depth24>;
        case kD32: return ScanTriangle<C, Depth32>;
        default: return nullptr;
    }
}

}  // namespace

ScanFunction SelectScan(uint32_t colourFormat, uint32_t depthFormat) {
    switch (colourFormat) {
        case kX8R8G8B8: return ForDepth<Colour32<false>>(depthFormat);
        case kA8R8G8B8: return ForDepth<Colour32<true>>(depthFormat);
        case kR8G8B8: return ForDepth<Colour24>(depthFormat);
        case kR5G6B5: return ForDepth<Colour16<kR5G6B5>>(depthFormat);
        case kX1R5G5B5: return ForDepth<Colour16<kX1R5G5B5>>(depthFormat);
        case kX4R4G4B4: return ForDepth<Colour16<kX4R4G4B4>>(depthFormat);
        default: return nullptr;
    }
}

}  // namespace raster
