// Pixel formats: their sizes, clearing whole surfaces and reading pixels back as ARGB.
#include <algorithm>
#include <cstring>

#include "pipeline.h"
#include "pixel.h"
#include "raster.h"
#include "sse2.h"

namespace raster {

uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
        case kA8R8G8B8:
        case kX8R8G8B8:
        case kD32:
        case kD24X8: return 4;
        case kR8G8B8: return 3;
        case kR5G6B5:
        case kX1R5G5B5:
        case kX4R4G4B4:
        case kD16: return 2;
        default: return 0;
    }
}

// Fills rows [y0, y1) of columns [x0, x1): the first row pixel by pixel, the others as
// copies of it.
void FillRect(const Surface& s, uint32_t value, int x0, int y0, int x1, int y1) {
    const uint32_t bpp = BytesPerPixel(s.format);
    uint8_t* first = s.pixels + size_t(y0) * size_t(s.pitch) + size_t(x0) * bpp;
    const size_t rowBytes = size_t(x1 - x0) * bpp;
    switch (bpp) {
        case 4:
            for (int x = 0; x < x1 - x0; ++x) std::memcpy(first + 4 * size_t(x), &value, 4);
            break;
        case 2: {
            const uint16_t v16 = uint16_t(value);
            for (int x = 0; x < x1 - x0; ++x) std::memcpy(first + 2 * size_t(x), &v16, 2);
            break;
        }
        default:
            for (int x = 0; x < x1 - x0; ++x) Store24(first + 3 * size_t(x), value);
            break;
    }
    for (int y = y0 + 1; y < y1; ++y)
        std::memcpy(first + size_t(y - y0) * size_t(s.pitch), first, rowBytes);
}

namespace {

// A surface and the value each of its pixels gets, shared out in bands of rows.
struct FillJob {
    const Surface* surface;
    uint32_t value;
    int bandRows;
};

void FillBand(void* context, int band, TaskClaim*) {
    const FillJob& job = *static_cast<const FillJob*>(context);
    const int y0 = band * job.bandRows;
    FillRect(*job.surface, job.value, 0, y0, job.surface->width,
             std::min(y0 + job.bandRows, job.surface->height));
}

// Fills every pixel of s with value, in s's pixel size. Surfaces of a few hundred kilobytes
// and more are shared out among the helper threads.
void Fill(const Surface& s, uint32_t value) {
    const uint32_t bpp = BytesPerPixel(s.format);
    if (!s.pixels || bpp == 0 || s.width <= 0 || s.height <= 0) return;
    constexpr size_t kBytesForThreads = 256 * 1024;
    const int threads = HelperThreads() + 1;
    if (threads == 1 || size_t(s.width) * bpp * size_t(s.height) < kBytesForThreads) {
        FillRect(s, value, 0, 0, s.width, s.height);
        return;
    }
    const int bands = std::min(s.height, 2 * threads);
    FillJob job = {&s, value, (s.height + bands - 1) / bands};
    RunParallel(FillBand, &job, (s.height + job.bandRows - 1) / job.bandRows);
}

}  // namespace

void ClearColour(const Surface& colour, uint32_t argb) {
    if (DepthMax(colour.format) != 0) return;  // not a colour format
    Fill(colour, PackColour(colour.format, argb));
}

void ClearDepth(const Surface& depth, float z) {
    if (DepthMax(depth.format) == 0) return;  // not a depth format
    Fill(depth, QuantiseDepth(depth.format, z));
}

namespace {

inline uint32_t Read(const Surface& s, uint32_t bpp, const uint8_t* p) {
    uint32_t v = 0;
    if (bpp == 3)
        v = Load24(p);
    else
        std::memcpy(&v, p, bpp);  // little-endian: a 2-byte pixel lands in the low half
    return UnpackColour(s.format, v);
}

}  // namespace

// Columns [x0, x1) of rows [y0, y1) as opaque ARGB into out, outPitch words a row, with
// pixel (x0, y0) at out[y0 * outPitch + x0].
void ReadRect(const Surface& s, uint32_t* out, size_t outPitch, int x0, int y0, int x1, int y1) {
    const uint32_t bpp = BytesPerPixel(s.format);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = s.pixels + size_t(y) * size_t(s.pitch);
        uint32_t* dst = out + size_t(y) * outPitch;
        int x = x0;
        if (bpp == 4) {
            // 32-bit formats only need their top byte forced to opaque.
            const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
            for (; x + 8 <= x1; x += 8) {
                const __m128i* p = reinterpret_cast<const __m128i*>(row + 4 * x);
                __m128i* q = reinterpret_cast<__m128i*>(dst + x);
                _mm_storeu_si128(q, _mm_or_si128(_mm_loadu_si128(p), opaque));
                _mm_storeu_si128(q + 1, _mm_or_si128(_mm_loadu_si128(p + 1), opaque));
            }
            for (; x + 4 <= x1; x += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(v, opaque));
            }
        }
        for (; x < x1; ++x) dst[x] = Read(s, bpp, row + size_t(x) * bpp);
    }
}

namespace {

struct ReadJob {
    const Surface* surface;
    uint32_t* out;
    int bandRows;
};

void ReadBand(void* context, int band, TaskClaim*) {
    const ReadJob& job = *static_cast<const ReadJob*>(context);
    const int y0 = band * job.bandRows;
    ReadRect(*job.surface, job.out, size_t(job.surface->width), 0, y0, job.surface->width,
             std::min(y0 + job.bandRows, job.surface->height));
}

}  // namespace

uint32_t ReadPixel(const Surface& colour, int x, int y) {
    const uint32_t bpp = BytesPerPixel(colour.format);
    if (!colour.pixels || bpp == 0 || DepthMax(colour.format) != 0) return 0;
    if (x < 0 || y < 0 || x >= colour.width || y >= colour.height) return 0;
    return Read(colour, bpp, colour.pixels + size_t(y) * size_t(colour.pitch) + size_t(x) * bpp);
}

void ReadPixels(const Surface& colour, uint32_t* out) {
    const uint32_t bpp = BytesPerPixel(colour.format);
    if (!out || !colour.pixels || bpp == 0 || DepthMax(colour.format) != 0) return;
    if (colour.width <= 0 || colour.height <= 0) return;
    const int threads = HelperThreads() + 1;
    if (threads == 1 || size_t(colour.width) * size_t(colour.height) < 64 * 1024) {
        ReadRect(colour, out, size_t(colour.width), 0, 0, colour.width, colour.height);
        return;
    }
    const int bands = std::min(colour.height, 2 * threads);
    ReadJob job = {&colour, out, (colour.height + bands - 1) / bands};
    RunParallel(ReadBand, &job, (colour.height + job.bandRows - 1) / job.bandRows);
}

}  // namespace raster
