// How close each dispatched operation comes to a double-precision reference of its formula,
// per component: |got - want| <= abs + rel * |want|. One row per operation, for the portable
// tier (portable code and the x86 tier) and for the SIMD sets. These are the figures the
// comments in vantor_math.h promise; the math tests and vantor-mathaccuracy both read them.
#pragma once

#include "math/dispatch.h"

struct MathToleranceFigures {
    double abs;
    double rel;
};

struct MathToleranceRow {
    MathToleranceFigures portable;
    MathToleranceFigures simd;
};

// Default: a few units in the last place for portable code, estimates refined by one
// Newton step for the SIMD sets.
inline constexpr MathToleranceRow kMathToleranceDefault = {{1e-6, 2e-6}, {1e-5, 2e-5}};

// Operations that need more (or promise less) than the default, one line each.
inline constexpr struct {
    MathSlot slot;
    MathToleranceRow row;
} kMathToleranceRows[] = {
    {MathSlot_Vec3Normalize, {{1e-6, 2e-6}, {1e-5, 2e-5}}},
    // The axis is normalised through Vec3Normalize: the x86 tier's 1.5e-6 relative error
    // enters (1 - cos) n n^T twice and sin [n]x once.
    {MathSlot_Mat4RotationAxis, {{5e-6, 2e-6}, {1e-5, 2e-5}}},
    // The inverse of the combined matrix amplifies its rounding, and the screen-space point
    // is rounded to float before it is transformed: near the far plane its depth keeps few
    // bits, so the error grows with the far/near ratio (these figures hold up to 100).
    {MathSlot_Vec3Unproject, {{5e-5, 5e-5}, {1e-4, 1e-4}}},
};

constexpr MathToleranceRow MathToleranceRowFor(int slot) {
    for (const auto& r : kMathToleranceRows)
        if (r.slot == slot) return r.row;
    return kMathToleranceDefault;
}

constexpr MathToleranceFigures MathToleranceFor(int slot, MathSet set) {
    const MathToleranceRow row = MathToleranceRowFor(slot);
    return set == MathSet::Portable || set == MathSet::X86 ? row.portable : row.simd;
}
