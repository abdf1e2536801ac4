// Pixel packing shared by clearing, reading back and the scan converter: colours to and from
// the colour formats, depth in [0, 1] to the depth formats' integers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "raster.h"

namespace raster {

// An 8-bit channel narrowed to `bits` bits, rounded to nearest.
inline uint32_t Narrow(uint32_t c, uint32_t bits) {
    const uint32_t top = (1u << bits) - 1;
    return (c * top + 127) / 255;
}

// A `bits`-bit channel widened to 8 bits by repeating its top bits: exact at 0 and full scale.
inline uint32_t Widen(uint32_t c, uint32_t bits) {
    uint32_t v = c << (8 - bits);
    for (uint32_t have = bits; have < 8; have += bits) v |= v >> have;
    return v & 0xFF;
}

// argb in the layout of a 2- or 4-byte colour format (R8G8B8 is stored byte by byte). The
// unused X bits are written as ones, so that a stored pixel reads the same whether its top
// bits are taken as padding or as opaque alpha.
inline uint32_t PackColour(uint32_t format, uint32_t argb) {
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (format) {
        case kA8R8G8B8: return argb;
        case kX8R8G8B8:
        case kR8G8B8: return argb | 0xFF000000u;
        case kR5G6B5: return (Narrow(r, 5) << 11) | (Narrow(g, 6) << 5) | Narrow(b, 5);
        case kX1R5G5B5: return 0x8000u | (Narrow(r, 5) << 10) | (Narrow(g, 5) << 5) | Narrow(b, 5);
        case kX4R4G4B4: return 0xF000u | (Narrow(r, 4) << 8) | (Narrow(g, 4) << 4) | Narrow(b, 4);
        default: return 0;
    }
}

// The stored value of one pixel back as opaque ARGB.
inline uint32_t UnpackColour(uint32_t format, uint32_t v) {
    uint32_t r, g, b;
    switch (format) {
        case kA8R8G8B8:
        case kX8R8G8B8:
        case kR8G8B8: return v | 0xFF000000u;
        case kR5G6B5:
            r = Widen((v >> 11) & 31, 5), g = Widen((v >> 5) & 63, 6), b = Widen(v & 31, 5);
            break;
        case kX1R5G5B5:
            r = Widen((v >> 10) & 31, 5), g = Widen((v >> 5) & 31, 5), b = Widen(v & 31, 5);
            break;
        case kX4R4G4B4:
            r = Widen((v >> 8) & 15, 4), g = Widen((v >> 4) & 15, 4), b = Widen(v & 15, 4);
            break;
        default: return 0;
    }
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Largest stored depth of a depth format (the far plane); 0 for other formats.
inline uint32_t DepthMax(uint32_t format) {
    switch (format) {
        case kD16: return 0xFFFFu;
        case kD24X8: return 0xFFFFFFu;
        case kD32: return 0xFFFFFFFFu;
        default: return 0;
    }
}

// z in [0, 1] as the integer a depth format stores: z times the format's largest value,
// rounded to nearest with ties to even (as the scan converter's conversions round); z
// outside [0, 1] (NaN included, taken as 0) is clamped first. D24X8 keeps its 24 bits in the
// low part of the word with the X byte zero.
inline uint32_t QuantiseDepth(double z, double top) {
    if (!(z > 0.0)) return 0;
    if (z >= 1.0) return static_cast<uint32_t>(top);
    return static_cast<uint32_t>(std::nearbyint(z * top));
}
inline uint32_t QuantiseDepth(uint32_t format, float z) {
    return QuantiseDepth(static_cast<double>(z), static_cast<double>(DepthMax(format)));
}

inline uint32_t Load24(const uint8_t* p) { return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16); }
inline void Store24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
}

}  // namespace raster
