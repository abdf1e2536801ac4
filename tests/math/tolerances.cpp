// The one tolerance table: how close each operation comes to the double-precision
// reference, for the portable tier (portable and x86) and for the SIMD sets. These are
// the figures the header comments promise.
#include "math_test_support.h"

namespace {

struct Row {
    Tolerance portable;
    Tolerance simd;
};

// Default: a few units in the last place for portable code, estimates refined by one
// Newton step for the SIMD sets.
constexpr Row kDefault = {{1e-6, 2e-6}, {1e-5, 2e-5}};

// Operations that need more (or promise less) than the default, one line each.
constexpr struct {
    MathSlot slot;
    Row row;
} kRows[] = {
    {MathSlot_Vec3Normalize, {{1e-6, 2e-6}, {1e-5, 2e-5}}},
    // The inverse of the combined matrix amplifies its rounding.
    {MathSlot_Vec3Unproject, {{1e-5, 1e-5}, {1e-4, 1e-4}}},
};

}  // namespace

Tolerance MathTolerance(MathSlot slot, MathSet set) {
    Row row = kDefault;
    for (const auto& r : kRows)
        if (r.slot == slot) row = r.row;
    return set == MathSet::Portable || set == MathSet::X86 ? row.portable : row.simd;
}
