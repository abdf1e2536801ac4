// Scan conversion, written once over a lane width: the rows and spans a set-up triangle
// covers under the top-left rule, the depth test (less-or-equal) with depth writes in the
// depth buffer's own format, and Gouraud colour interpolated perspective-correctly, stored in
// the colour buffer's own format. Spans are worked L::kLanes pixels at a time, where L is a
// lane policy: a small struct of inline vector operations (raster.cpp's four SSE2 lanes,
// raster_avx2.cpp's eight AVX2 lanes). Every width makes the same IEEE operations in the same
// order on each pixel, so every width draws the same bits.
//
// Everything defined here has internal linkage: each source file compiles its own copy for
// its own instruction set, and the linker can never take one file's copy for another's.
//
// A policy L has:
//   kLanes                       the group width, a power of two
//   Floats, Ints                 kLanes floats, kLanes 32-bit integers
//   Doubles                      kLanes doubles
//   Set1(float), Set1(double), Set1(int32_t), and Ramp{F,D,I}(): lanes 0, 1, ..., kLanes - 1
//   Add, Mul, Min of floats and of doubles; Max and Sub of doubles, Div of floats
//   ToInt(Floats), ToInt(Doubles): to nearest in the current rounding mode, as cvtps/cvtpd
//   And, AndNot(a, b) = ~a & b, Xor, CmpGt, Select(mask, a, b)
//   PackArgb(b, g, r, a): each lane's four channels, saturated to [0, 255], as an ARGB word
//   Any(mask)
//   LoadWords<Word>(p), StoreWords<Word>(p, v): kLanes whole words of 2 or 4 bytes, each in
//     the low bits of its lane
//   FromArray(const uint32_t*), ToArray(uint32_t*, v): kLanes words, aligned to the group
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pipeline.h"
#include "pixel.h"
#include "sse2.h"

namespace raster {

#if VANTOR_RASTER_AVX2
// raster_avx2.cpp: the eight-lane routine for a colour and a depth format, or null where the
// colour format has none. Only for processors with AVX2.
ScanFunction SelectScanAvx2(uint32_t colourFormat, uint32_t depthFormat);
#endif

namespace {

template <int kLanes>
struct alignas(4 * kLanes) LaneArray {
    uint32_t v[kLanes];
};

// kLanes 32-bit lanes from n <= kLanes words at p; the rest zero. Full groups load directly;
// the last, partial group of a row must not touch memory past its end.
template <class L, typename Word>
inline typename L::Ints LoadGroup(const uint8_t* p, int n) {
    if (n == L::kLanes) return L::template LoadWords<Word>(p);
    LaneArray<L::kLanes> lanes = {};
    for (int i = 0; i < n; ++i) {
        Word w;
        std::memcpy(&w, p + sizeof(Word) * size_t(i), sizeof(Word));
        lanes.v[i] = w;
    }
    return L::FromArray(lanes.v);
}

// Stores the low sizeof(Word) bytes of the first n lanes of v at p.
template <class L, typename Word>
inline void StoreGroup(uint8_t* p, int n, typename L::Ints v) {
    if (n == L::kLanes) return L::template StoreWords<Word>(p, v);
    LaneArray<L::kLanes> lanes;
    L::ToArray(lanes.v, v);
    for (int i = 0; i < n; ++i) {
        const Word w = Word(lanes.v[i]);
        std::memcpy(p + sizeof(Word) * size_t(i), &w, sizeof(Word));
    }
}

// ---- Depth formats. Test compares a group's quantised depths with the stored ones, stores
// the passing ones and returns the lanes that pass; the other lanes keep their stored words
// bit for bit. Depths arrive as value - 2^31 (a signed word), so that unsigned values of up
// to 32 bits compare with the signed compare.

struct NoDepth {
    static constexpr bool kEnabled = false;
    static constexpr int kBytes = 0;
};

template <typename Word, uint32_t kMax>
struct DepthFormat {
    static constexpr bool kEnabled = true;
    static constexpr int kBytes = sizeof(Word);
    static constexpr double kTop = double(kMax);
    template <class L>
    static typename L::Ints Test(uint8_t* row, int x, int n, typename L::Ints biased,
                                 typename L::Ints live) {
        uint8_t* p = row + sizeof(Word) * size_t(x);
        const typename L::Ints sign = L::Set1(int32_t(0x80000000u));
        const typename L::Ints stored = LoadGroup<L, Word>(p, n);
        typename L::Ints value = stored;
        if (kMax == 0xFFFFFFu) value = L::And(value, L::Set1(int32_t(kMax)));
        const typename L::Ints fail = L::CmpGt(biased, L::Xor(value, sign));
        const typename L::Ints pass = L::AndNot(fail, live);
        if (L::Any(pass)) StoreGroup<L, Word>(p, n, L::Select(pass, L::Xor(biased, sign), stored));
        return pass;
    }
};
using Depth16 = DepthFormat<uint16_t, 0xFFFFu>;
using Depth24 = DepthFormat<uint32_t, 0xFFFFFFu>;  // X byte written as zero
using Depth32 = DepthFormat<uint32_t, 0xFFFFFFFFu>;

// ---- Colour formats. Store writes the passing lanes of a group of ARGB words.

// Each passing lane of a group of ARGB words stored by store(pixel address, word), for the
// formats whose pixels are not whole words.
template <class L, int kBytes, class StoreOne>
inline void StorePassing(uint8_t* row, int x, int n, typename L::Ints argb, typename L::Ints pass,
                         StoreOne store) {
    LaneArray<L::kLanes> c, m;
    L::ToArray(c.v, argb);
    L::ToArray(m.v, pass);
    for (int i = 0; i < n; ++i)
        if (m.v[i]) store(row + kBytes * size_t(x + i), c.v[i]);
}

template <uint32_t kFormat>
struct Colour16 {
    static constexpr bool kAlpha = false;
    static constexpr int kBytes = 2;
    template <class L>
    static void Store(uint8_t* row, int x, int n, typename L::Ints argb, typename L::Ints pass) {
        StorePassing<L, kBytes>(row, x, n, argb, pass, [](uint8_t* p, uint32_t word) {
            const uint16_t v = uint16_t(PackColour(kFormat, word));
            std::memcpy(p, &v, 2);
        });
    }
};
struct Colour24 {
    static constexpr bool kAlpha = false;
    static constexpr int kBytes = 3;
    template <class L>
    static void Store(uint8_t* row, int x, int n, typename L::Ints argb, typename L::Ints pass) {
        StorePassing<L, kBytes>(row, x, n, argb, pass, Store24);
    }
};
// 32-bit words, stored as they come: X8R8G8B8's X byte is the alpha of 255 the scan gives a
// format without alpha, A8R8G8B8 keeps the interpolated alpha.
template <bool kHasAlpha>
struct Colour32 {
    static constexpr bool kAlpha = kHasAlpha;
    static constexpr int kBytes = 4;
    template <class L>
    static void Store(uint8_t* row, int x, int n, typename L::Ints argb, typename L::Ints pass) {
        uint8_t* p = row + 4 * size_t(x);
        // Every group is blended with what it overwrites, whole or not: a branch on whether
        // it passes whole is mispredicted at about every span's end, which costs more.
        StoreGroup<L, uint32_t>(p, n, L::Select(pass, argb, LoadGroup<L, uint32_t>(p, n)));
    }
};

// One channel of a group, colour / w times w, rounded to nearest; at most 255 here, and
// saturated to [0, 255] by PackArgb (a value below 0 or not a number comes out 0).
template <class L>
inline typename L::Ints Channel(typename L::Floats cw, typename L::Floats w) {
    // Min returns its second operand when one is not a number: NaN stays NaN, then 0.
    return L::ToInt(L::Min(L::Set1(255.0f), L::Mul(cw, w)));
}

// A triangle's steps along a row, in lanes, made once per triangle.
template <class L>
struct RowSteps {
    typename L::Doubles dz;
    typename L::Floats dq, dc[4];
    explicit RowSteps(const Triangle& t)
        : dz(L::Set1(t.dzdx)),
          dq(L::Set1(float(t.dqdx))),
          dc{L::Set1(float(t.dcdx[0])), L::Set1(float(t.dcdx[1])), L::Set1(float(t.dcdx[2])),
             L::Set1(float(t.dcdx[3]))} {}
};

// base + dx ox + dy oy for two values at once, in double, rounded as the expression is.
inline __m128d PlaneAt(__m128d base, __m128d dx, __m128d dy, __m128d ox, __m128d oy) {
    return _mm_add_pd(_mm_add_pd(base, _mm_mul_pd(dx, ox)), _mm_mul_pd(dy, oy));
}

// Pixels [x0, x1] of the span that starts at column origin, in a row whose last column is
// last. Every value is evaluated from the span's start at each pixel (start + step x k, k
// the pixel's distance from origin) rather than accumulated, so rounding does not build up
// along long spans, and a pixel gets the same values whichever part of its span is drawn
// and whatever the group width. Pixels go in groups of kLanes from a column that is a
// multiple of kLanes, so that the groups inside a span are whole and never reach across the
// edge of a tile (tiles are a multiple of the widest group wide); the lanes outside [x0, x1]
// keep what they hold.
template <class L, class C, class D>
[[gnu::always_inline]] inline void ScanSpan(const Triangle& t, const RowSteps<L>& step,
                                            uint8_t* colourRow, uint8_t* depthRow, int y,
                                            int origin, int x0, int x1, int last) {
    using Floats = typename L::Floats;
    using Doubles = typename L::Doubles;
    using Ints = typename L::Ints;
    constexpr int kLanes = L::kLanes;
    // The values at the span's start: z, 1/w and the four colours over w, two at a time.
    const __m128d ox = _mm_set1_pd(double(origin) - t.x0), oy = _mm_set1_pd(double(y) - t.y0);
    const __m128d zq = PlaneAt(_mm_set_pd(t.q, t.z), _mm_set_pd(t.dqdx, t.dzdx),
                               _mm_set_pd(t.dqdy, t.dzdy), ox, oy);
    const __m128d c01 =
        PlaneAt(_mm_loadu_pd(&t.c[0]), _mm_loadu_pd(&t.dcdx[0]), _mm_loadu_pd(&t.dcdy[0]), ox, oy);
    const __m128d c23 =
        PlaneAt(_mm_loadu_pd(&t.c[2]), _mm_loadu_pd(&t.dcdx[2]), _mm_loadu_pd(&t.dcdy[2]), ox, oy);
    alignas(16) float start[4];
    _mm_store_ps(start, _mm_movelh_ps(_mm_cvtpd_ps(c01), _mm_cvtpd_ps(c23)));
    const Doubles z0 = L::Set1(_mm_cvtsd_f64(zq));
    const Floats q0 = L::Set1(float(_mm_cvtsd_f64(_mm_unpackhi_pd(zq, zq))));
    Floats c0[4];
    for (int i = 0; i < 4; ++i) c0[i] = L::Set1(start[i]);
    const Ints lane = L::RampI();
    const int first = x0 & ~(kLanes - 1);
    const float skip = float(first - origin);
    Floats k = L::Add(L::RampF(), L::Set1(skip));
    Doubles kd = L::Add(L::RampD(), L::Set1(double(skip)));
    const Ints from = L::Set1(int32_t(x0 - 1)), to = L::Set1(int32_t(x1 + 1));
    // The group at column x: pass holds the lanes inside the span, n counts those inside the
    // row. z and the colours are worked from k and kd, which step on a group each time.
    const auto group = [&](int x, int n, Ints pass) [[gnu::always_inline]] {
        if constexpr (D::kEnabled) {
            // Quantise: round(clamp(z, 0, 1) x top) - 2^31, exact in double for 32 bits.
            const Doubles zero = L::Set1(0.0), one = L::Set1(1.0);
            const Doubles top = L::Set1(D::kTop), bias = L::Set1(2147483648.0);
            Doubles z = L::Add(z0, L::Mul(step.dz, kd));
            z = L::Sub(L::Mul(L::Min(L::Max(z, zero), one), top), bias);
            pass = D::template Test<L>(depthRow, x, n, L::ToInt(z), pass);
            kd = L::Add(kd, L::Set1(double(kLanes)));
        }
        if (L::Any(pass)) {
            const Floats w = L::Div(L::Set1(1.0f), L::Add(q0, L::Mul(step.dq, k)));
            // Channels in the byte order of an ARGB word in memory: blue, green, red, alpha.
            const Ints b = Channel<L>(L::Add(c0[0], L::Mul(step.dc[0], k)), w);
            const Ints g = Channel<L>(L::Add(c0[1], L::Mul(step.dc[1], k)), w);
            const Ints r = Channel<L>(L::Add(c0[2], L::Mul(step.dc[2], k)), w);
            const Ints a = C::kAlpha ? Channel<L>(L::Add(c0[3], L::Mul(step.dc[3], k)), w)
                                     : L::Set1(int32_t(255));
            C::template Store<L>(colourRow, x, n, L::PackArgb(b, g, r, a), pass);
        }
        k = L::Add(k, L::Set1(float(kLanes)));
    };
    const auto live = [&](int x) {
        const Ints column = L::Add(lane, L::Set1(int32_t(x)));
        return L::And(L::CmpGt(column, from), L::CmpGt(to, column));
    };
    const auto inRow = [&](int x) { return std::min(kLanes, last - x + 1); };
    // Only the first and last groups reach past the span: those between lie wholly inside it
    // and inside the row, and go without a mask to make (~9 % fewer instructions a frame).
    const int lastGroup = x1 & ~(kLanes - 1);
    group(first, inRow(first), live(first));
    if (lastGroup == first) return;
    for (int x = first + kLanes; x < lastGroup; x += kLanes) group(x, kLanes, L::Set1(int32_t(-1)));
    group(lastGroup, inRow(lastGroup), live(lastGroup));
}

// A sloped edge's bound (EdgeWalk's q, r, d and steps) moved on by a row.
struct SlopedEdge {
    int64_t q, r, d, stepQ, stepR;
    // Without a branch: whether the remainder carries follows the slope's fraction, which a
    // branch predictor cannot learn.
    void Step() {
        r += stepR;
        const int64_t carry = int64_t(r >= d);
        q += stepQ + carry;
        r -= d & -carry;
    }
};

// Walks rows y0..y1 of a triangle with kLeft left edges, kRight right edges and, with kFlat,
// one horizontal edge (every triangle is one of the three shapes), and calls
// row(y, lo, hi) for every row whose span [lo, hi] within [0, xLimit] is open. The edges live
// in registers here, each kind worked without asking which it is.
template <int kLeft, int kRight, bool kFlat, class Row>
inline void WalkRows(const EdgeWalk (&e)[3], int y0, int y1, int64_t xLimit, Row&& row) {
    SlopedEdge left[kLeft], right[kRight];
    int64_t k = 0, stepK = 0;
    int nl = 0, nr = 0;
    for (const EdgeWalk& w : e) {
        const SlopedEdge edge = {w.q, w.r, w.d, w.stepQ, w.stepR};
        if (w.kind == 0) left[nl++] = edge;
        if (w.kind == 1) right[nr++] = edge;
        if (w.kind == 2) k = w.k, stepK = w.stepK;
    }
    for (int y = y0; y <= y1; ++y) {
        int64_t lo = 0, hi = xLimit;
        for (SlopedEdge& edge : left) lo = std::max(lo, -edge.q), edge.Step();
        for (SlopedEdge& edge : right) hi = std::min(hi, edge.q), edge.Step();
        const bool open = !kFlat || k >= 0;
        if (kFlat) k += stepK;
        if (open) row(y, lo, hi);
    }
}

template <class L, class C, class D>
void ScanTriangle(const Triangle& t, const Target& target, const ScanRect& rect) {
    const int y0 = std::max(t.yMin, rect.rowBegin), y1 = std::min(t.yMax, rect.rowEnd - 1);
    if (y0 > y1) return;
    const int64_t left = rect.columnBegin, right = rect.columnEnd - 1;
    // Edges are set up at row yMin; move them on to y0.
    EdgeWalk e[3] = {t.edge[0], t.edge[1], t.edge[2]};
    const int64_t skip = y0 - t.yMin;
    int lefts = 0, flats = 0;
    for (EdgeWalk& w : e) {
        lefts += w.kind == 0, flats += w.kind == 2;
        if (skip == 0) continue;
        if (w.kind == 2) {
            w.k += w.stepK * skip;
            continue;
        }
        const int64_t r = w.r + w.stepR * skip;
        w.q += w.stepQ * skip + r / w.d;
        w.r = r % w.d;
    }
    const RowSteps<L> step(t);
    uint8_t* const colourTop = target.colour.pixels;
    uint8_t* const depthTop = D::kEnabled ? target.depth.pixels : nullptr;
    const auto row = [&](int y, int64_t lo, int64_t hi) {
        const int64_t from = std::max(lo, left), to = std::min(hi, right);
        if (from > to) return;
        uint8_t* colourRow = colourTop + std::ptrdiff_t(y) * target.colour.pitch;
        uint8_t* depthRow =
            D::kEnabled ? depthTop + std::ptrdiff_t(y) * target.depth.pitch : nullptr;
        // The next row's span lies about here: ask for its cache lines now, so that they
        // arrive while this row is worked.
        if (!rect.cached && y < y1) {
            for (int64_t x = from; x <= to; x += 64 / C::kBytes)
                _mm_prefetch(
                    reinterpret_cast<const char*>(colourRow + target.colour.pitch + x * C::kBytes),
                    _MM_HINT_T0);
            if (D::kEnabled)
                for (int64_t x = from; x <= to; x += 64 / std::max(D::kBytes, 1))
                    _mm_prefetch(reinterpret_cast<const char*>(depthRow + target.depth.pitch +
                                                               x * D::kBytes),
                                 _MM_HINT_T0);
        }
        ScanSpan<L, C, D>(t, step, colourRow, depthRow, y, int(lo), int(from), int(to), t.xLimit);
    };
    if (flats == 1)
        WalkRows<1, 1, true>(e, y0, y1, t.xLimit, row);
    else if (lefts == 1)
        WalkRows<1, 2, false>(e, y0, y1, t.xLimit, row);
    else
        WalkRows<2, 1, false>(e, y0, y1, t.xLimit, row);
}

// The routine of colour format C for a depth format (0 for none); null for an unknown one.
template <class L, class C>
ScanFunction ScanForDepth(uint32_t depthFormat) {
    switch (depthFormat) {
        case 0: return ScanTriangle<L, C, NoDepth>;
        case kD16: return ScanTriangle<L, C, Depth16>;
        case kD24X8: return ScanTriangle<L, C, Depth24>;
        case kD32: return ScanTriangle<L, C, Depth32>;
        default: return nullptr;
    }
}

}  // namespace

}  // namespace raster
