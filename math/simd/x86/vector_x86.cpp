// The x86 tier's vector operations: the transforms (summed in double, each component
// rounded once) and Vec3Normalize by a 512-entry reciprocal-square-root table instead of a
// square root and a division.
#include <bit>
#include <cmath>
#include <cstdint>

#include "../../impl.h"

// One line of the table: 1/sqrt(m) ~ m * slope + intercept over the entry's interval.
struct X86RsqrtEntry {
    float slope;
    float intercept;
};

namespace {

constexpr float Mat4::*kElem[4][4] = {
    {&Mat4::_11, &Mat4::_12, &Mat4::_13, &Mat4::_14},
    {&Mat4::_21, &Mat4::_22, &Mat4::_23, &Mat4::_24},
    {&Mat4::_31, &Mat4::_32, &Mat4::_33, &Mat4::_34},
    {&Mat4::_41, &Mat4::_42, &Mat4::_43, &Mat4::_44},
};

double E(const Mat4* m, int r, int c) { return m->*kElem[r][c]; }

// Column c of (x, y, z, w) x m, with the additions paired.
double Column(const Mat4* m, int c, double x, double y, double z, double w) {
    return (x * E(m, 0, c) + y * E(m, 1, c)) + (z * E(m, 2, c) + w * E(m, 3, c));
}

// 1/sqrt(x) for x in [0.5, 2], by Newton's iteration in long double: far more than the
// float it is rounded to needs, so the rounding is the correct one.
constexpr long double RsqrtLong(long double x) {
    long double y = 1.0L;
    for (int i = 0; i < 12; ++i) y = y * (1.5L - 0.5L * x * y * y);
    return y;
}

// Entry i is the chord of 1/sqrt over [lo, hi] through the float values at both ends:
// [0.5 + i/512, + 1/512) for i < 256, [1 + (i - 256)/256, + 1/256) above. The slope is a
// multiple of 2^-16 and exact in float; the intercept is computed exactly in double and
// rounded once.
struct RsqrtTable {
    X86RsqrtEntry entry[512];
};

constexpr RsqrtTable MakeRsqrtTable() {
    RsqrtTable t{};
    for (int i = 0; i < 512; ++i) {
        const double lo = i < 256 ? 0.5 + i / 512.0 : 1.0 + (i - 256) / 256.0;
        const double hi = lo + (i < 256 ? 1.0 / 512.0 : 1.0 / 256.0);
        const float yLo = static_cast<float>(RsqrtLong(lo));
        const float yHi = static_cast<float>(RsqrtLong(hi));
        const double slope = (static_cast<double>(yHi) - yLo) / (hi - lo);
        t.entry[i].slope = static_cast<float>(slope);
        t.entry[i].intercept = static_cast<float>(yLo - slope * lo);
    }
    return t;
}

constexpr RsqrtTable kRsqrt = MakeRsqrtTable();
static_assert(kRsqrt.entry[0].slope == -1.41009521484375f &&
              kRsqrt.entry[0].intercept == 2.1192612648010254f);
static_assert(kRsqrt.entry[255].slope == -0.500732421875f &&
              kRsqrt.entry[255].intercept == 1.500732421875f);
static_assert(kRsqrt.entry[256].slope == -0.49853515625f &&
              kRsqrt.entry[256].intercept == 1.49853515625f);
static_assert(kRsqrt.entry[511].slope == -0.177032470703125f &&
              kRsqrt.entry[511].intercept == 1.0611717700958252f);

}  // namespace

const X86RsqrtEntry* X86RsqrtTable() { return kRsqrt.entry; }

Vec4* Vec2Transform_X86(Vec4* out, const Vec2* v, const Mat4* m) {
    const double x = v->x, y = v->y;
    const float r0 = static_cast<float>(Column(m, 0, x, y, 0.0, 1.0));
    const float r1 = static_cast<float>(Column(m, 1, x, y, 0.0, 1.0));
    const float r2 = static_cast<float>(Column(m, 2, x, y, 0.0, 1.0));
    const float r3 = static_cast<float>(Column(m, 3, x, y, 0.0, 1.0));
    *out = {r0, r1, r2, r3};
    return out;
}

Vec4* Vec3Transform_X86(Vec4* out, const Vec3* v, const Mat4* m) {
    const double x = v->x, y = v->y, z = v->z;
    const float r0 = static_cast<float>(Column(m, 0, x, y, z, 1.0));
    const float r1 = static_cast<float>(Column(m, 1, x, y, z, 1.0));
    const float r2 = static_cast<float>(Column(m, 2, x, y, z, 1.0));
    const float r3 = static_cast<float>(Column(m, 3, x, y, z, 1.0));
    *out = {r0, r1, r2, r3};
    return out;
}

Vec4* Vec4Transform_X86(Vec4* out, const Vec4* v, const Mat4* m) {
    // All of v is read before out is written: out may be v.
    const double x = v->x, y = v->y, z = v->z, w = v->w;
    const float r0 = static_cast<float>(Column(m, 0, x, y, z, w));
    const float r1 = static_cast<float>(Column(m, 1, x, y, z, w));
    const float r2 = static_cast<float>(Column(m, 2, x, y, z, w));
    const float r3 = static_cast<float>(Column(m, 3, x, y, z, w));
    *out = {r0, r1, r2, r3};
    return out;
}

Vec2* Vec2TransformNormal_X86(Vec2* out, const Vec2* v, const Mat4* m) {
    const double x = v->x, y = v->y;
    const float r0 = static_cast<float>(x * E(m, 0, 0) + y * E(m, 1, 0));
    const float r1 = static_cast<float>(x * E(m, 0, 1) + y * E(m, 1, 1));
    *out = {r0, r1};
    return out;
}

Vec3* Vec3TransformNormal_X86(Vec3* out, const Vec3* v, const Mat4* m) {
    const double x = v->x, y = v->y, z = v->z;
    const float r0 = static_cast<float>(Column(m, 0, x, y, z, 0.0));
    const float r1 = static_cast<float>(Column(m, 1, x, y, z, 0.0));
    const float r2 = static_cast<float>(Column(m, 2, x, y, z, 0.0));
    *out = {r0, r1, r2};
    return out;
}

Vec3* Vec3Normalize_X86(Vec3* out, const Vec3* v) {
    const double x = v->x, y = v->y, z = v->z;
    const double sum = x * x + y * y + z * z;
    const uint32_t S = std::bit_cast<uint32_t>(static_cast<float>(sum));
    if (S == 0) {
        *out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    // Within 1e-5 of unit length (bit pattern 0x3727c5ac): taken as already normalised.
    const float d = static_cast<float>(sum - 1.0);
    if (std::fabs(d) <= 9.9999997e-6f) {
        if (out != v) *out = *v;
        return out;
    }
    // s = m * 4^k with 0.5 <= m < 2: m keeps the mantissa and the lowest exponent bit,
    // the index is that bit and the top 8 mantissa bits, and e = 2^-k comes from halving
    // the negated exponent.
    const float m = std::bit_cast<float>((S & 0x00ffffffu) | 0x3f000000u);
    const uint32_t i = (S >> 15) & 0x1ffu;
    const float e = std::bit_cast<float>(((0xbeffffffu - S) >> 1) & 0xff800000u);
    const X86RsqrtEntry& line = kRsqrt.entry[i];
    const double r = (static_cast<double>(m) * line.slope + line.intercept) * e;
    *out = {static_cast<float>(x * r), static_cast<float>(y * r), static_cast<float>(z * r)};
    return out;
}
