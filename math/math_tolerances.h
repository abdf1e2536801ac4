// How close each operation comes to a double-precision reference of its formula, per
// implementation set: the figures the comments in vantor_math.h state. The math tests check
// their own cases against them, and the test suite and vantor-mathaccuracy check the fixed
// accuracy inputs (bench/math_accuracy.h) against them.
#pragma once

#include <iterator>
#include <string_view>

#include "dispatch.h"

// A component may be off by `ulps` units in the last place of the largest component of its
// result (the matrix, vector or scalar it belongs to), plus `floor` units in the last place
// of the magnitude of the terms it sums, where the reference states them: where those
// cancel, the result's own units say nothing, and the rounding of the terms remains.
struct MathUlps {
    double ulps;
    double floor = 0;
};

struct MathToleranceRow {
    const char* op;
    // In kAllMathSets order: portable, x86, SSE, SSE2, 3DNow, 3DNowext, AVX2FMA. A set
    // missing from a row reads 0 ulps, which its tests then fail.
    MathUlps set[std::size(kAllMathSets)];
};

// One row per dispatched operation in slot order, then the camera builders.
inline constexpr MathToleranceRow kMathTolerances[] = {
    // Sums of products in float: where the terms cancel, the result's own units say nothing;
    // the floor counts the magnitude of the terms (the product with |v| and |m|).
    {"Vec2Transform", {{0.5}, {0.5}, {0, 1.5}, {0, 1.5}, {0, 2}, {0, 2}, {0, 1}}},
    {"Vec3Transform", {{0.5}, {0.5}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 1.5}}},
    {"Vec4Transform", {{0.5}, {0.5}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}}},
    {"Mat4Multiply", {{0.5}, {0.5}, {2.5}, {2.5}, {2.5}, {2.5}, {2}}},
    {"Mat4MultiplyTranspose", {{0.5}, {0.5}, {2.5}, {2.5}, {2.5}, {2.5}, {2}}},
    {"Vec2TransformNormal", {{0.5}, {0.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1}}},
    {"Vec3TransformNormal", {{0.5}, {0.5}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 1.5}}},
    // The x86 Vec3Normalize trades accuracy for speed (relative error up to 1.5e-6); the
    // operations built on it (PlaneFromPoints, QuatRotationAxis, Mat4RotationAxis, the
    // look-at) carry it.
    {"Vec3Normalize", {{1}, {21}, {2.5}, {2.5}, {1.5}, {1.5}, {2}}},
    {"Vec4Normalize", {{1}, {1}, {3}, {3}, {2}, {2}, {2}}},
    // The quotient of two sums: the floor counts the terms of both, over |w|.
    {"Vec2TransformCoord", {{0, 1}, {0, 1}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}}},
    {"Vec3TransformCoord", {{0, 1}, {0, 1}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}}},
    // Sums of products that cancel: the floor counts the magnitude of the terms (the same
    // expansion with every term positive). Mat4Inverse: cofactor terms plus |element| times
    // the determinant's terms, over |determinant|.
    {"Mat4Determinant", {{0.5}, {0.5}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0.5}}},
    {"PlaneFromPointNormal", {{0.5}, {0.5}, {0.5}, {0.5}, {2}, {2}, {0.5}}},
    {"PlaneFromPoints", {{2.5}, {23}, {5}, {5}, {5.5}, {5.5}, {1}}},
    // The portable figure is 2.0 in optimised builds and 2.14 in an unoptimised one (the
    // sanitizer build): the statement covers both.
    {"Vec3Project", {{2.5}, {2.5}, {3.5}, {3.5}, {3.5}, {3.5}, {2.5}}},
    // The inverse of the combined matrix amplifies its rounding, and the screen-space point
    // is rounded to float before it is transformed: near the far plane its depth keeps few
    // bits, so the error grows with the far/near ratio (these figures hold up to 100). The
    // AVX2 + FMA set keeps the inverse and the point in double: only the combined matrix's
    // rounding is amplified.
    {"Vec3Unproject", {{811}, {811}, {1186}, {1186}, {2505}, {2505}, {425}}},
    {"Vec4Cross", {{0.5}, {0.5}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}}},
    // The splines and barycentric sums: weights (themselves sums of powers of s) times
    // points; the floor counts every term taken positive.
    {"Vec2Hermite", {{0.5}, {0.5}, {0, 2}, {0, 2}, {0, 1.5}, {0, 1.5}, {0, 1.5}}},
    {"Mat4Inverse", {{0.5}, {0.5}, {0, 2.5}, {0, 2.5}, {0, 3}, {0, 3}, {0.5}}},
    {"QuatMultiply", {{0.5}, {0.5}, {2}, {2}, {2}, {2}, {1.5}}},
    {"QuatNormalize", {{1.5}, {1.5}, {3}, {3}, {2}, {2}, {2}}},
    {"PlaneNormalize", {{1}, {1}, {2.5}, {2.5}, {2}, {2}, {2}}},
    // The point is v1 + t (v2 - v1) with t a quotient of sums: its terms, and theirs, count.
    {"PlaneIntersectLine", {{0, 0.5}, {0, 0.5}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 0.5}}},
    {"QuatToAxisAngle", {{0.5}, {0.5}, {0.5}, {0.5}, {3}, {3}, {0.5}}},
    {"QuatRotationMatrix", {{1}, {1}, {2}, {2}, {2}, {2}, {1}}},
    {"QuatRotationYawPitchRoll", {{1.5}, {1.5}, {3}, {3}, {8}, {8}, {2}}},
    {"Mat4Translation", {{0}, {0}, {0}, {0}, {0}, {0}, {0}}},
    {"Mat4Shadow", {{1.5}, {1.5}, {3.5}, {3.5}, {3}, {3}, {2.5}}},
    {"Mat4Reflect", {{2}, {2}, {5.5}, {5.5}, {3.5}, {3.5}, {3.5}}},
    {"QuatRotationAxis", {{1.5}, {21}, {2.5}, {2.5}, {6.5}, {6.5}, {2}}},
    {"Mat4RotationX", {{0.5}, {0.5}, {0.5}, {1}, {3}, {3}, {0.5}}},
    {"Mat4RotationY", {{0.5}, {0.5}, {0.5}, {1}, {3}, {3}, {0.5}}},
    {"Mat4RotationZ", {{0.5}, {0.5}, {0.5}, {0.5}, {3}, {3}, {0.5}}},
    {"Mat4Scaling", {{0}, {0}, {0}, {0}, {0}, {0}, {0}}},
    {"PlaneTransform", {{0.5}, {0.5}, {0.5}, {0.5}, {3.5}, {3.5}, {0.5}}},
    // 3DNow!: nearly parallel inputs are interpolated linearly from a wider closeness on.
    {"QuatSlerp", {{2}, {2}, {2}, {2}, {21}, {21}, {1}}},
    {"QuatBarycentric", {{3}, {3}, {3}, {3}, {7}, {7}, {2.5}}},
    {"Mat4Transpose", {{0}, {0}, {0}, {0}, {0}, {0}, {0}}},
    {"Mat4RotationQuat", {{0.5}, {0.5}, {0.5}, {0.5}, {1.5}, {1}, {0.5}}},
    {"Mat4Transformation", {{5}, {5}, {4}, {4}, {5}, {4.5}, {0.5}}},
    {"Mat4RotationYawPitchRoll", {{3}, {3}, {6}, {6}, {16}, {16}, {4}}},
    {"Mat4AffineTransformation", {{2}, {2}, {2.5}, {2.5}, {3.5}, {3.5}, {0.5}}},
    {"Mat4RotationAxis", {{2}, {40}, {3.5}, {3.5}, {3.5}, {3.5}, {3.5}}},
    {"QuatSquad", {{4}, {4}, {4}, {4}, {7.5}, {7.5}, {2}}},
    {"QuatInverse", {{2.5}, {2.5}, {2.5}, {2.5}, {2.5}, {2.5}, {2.5}}},
    {"QuatSquadSetup", {{2.5}, {2.5}, {2.5}, {3}, {3.5}, {3.5}, {2.5}}},
    {"Vec2Normalize", {{1}, {1}, {1}, {1}, {2}, {2}, {1}}},
    {"Vec2CatmullRom", {{0.5}, {0.5}, {0, 1.5}, {0, 1.5}, {0, 2}, {0, 2}, {0, 1.5}}},
    {"Vec2Barycentric", {{0.5}, {0.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}}},
    {"Vec3Hermite", {{0.5}, {0.5}, {0, 2}, {0, 2}, {0, 1.5}, {0, 1.5}, {0, 1.5}}},
    {"Vec3CatmullRom", {{0.5}, {0.5}, {0, 2}, {0, 2}, {0, 1.5}, {0, 1.5}, {0, 1.5}}},
    {"Vec3Barycentric", {{0.5}, {0.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}}},
    {"Vec4Hermite", {{0.5}, {0.5}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}}},
    {"Vec4CatmullRom", {{0.5}, {0.5}, {0, 2}, {0, 2}, {0, 1.5}, {0, 1.5}, {0, 1.5}}},
    {"Vec4Barycentric", {{0.5}, {0.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}, {0, 1.5}}},
    {"QuatLn", {{6.5}, {6.5}, {6.5}, {6.5}, {9.5}, {9.5}, {1}}},
    {"QuatExp", {{2.5}, {2.5}, {2.5}, {2.5}, {6}, {6}, {1}}},
    // The camera builders: one implementation each, not dispatched; the look-at normalises
    // through the Vec3Normalize slot.
    {"Mat4LookAtLeft", {{1}, {23}, {2.5}, {2.5}, {2}, {2}, {2}}},
    {"Mat4PerspectiveFovLeft", {{1.5}, {1.5}, {1.5}, {1.5}, {1.5}, {1.5}, {1.5}}},
};

inline constexpr const char* kMathSlotNames[] = {
#define MATH_OP(ret, name, params, args) #name,
#include "vantor_math_ops.h"
#undef MATH_OP
};

// The row's index, or -1. (An index, not a pointer: GCC's undefined-behaviour sanitizer
// makes a pointer compared with null unusable in a constant expression.)
constexpr int MathToleranceIndexOf(std::string_view op) {
    for (int i = 0; i < int(std::size(kMathTolerances)); ++i)
        if (op == kMathTolerances[i].op) return i;
    return -1;
}

constexpr const MathToleranceRow* MathToleranceRowFor(std::string_view op) {
    const int i = MathToleranceIndexOf(op);
    return i < 0 ? nullptr : &kMathTolerances[i];
}

constexpr bool EveryOperationHasATolerance() {
    for (const char* name : kMathSlotNames)
        if (MathToleranceIndexOf(name) < 0) return false;
    return MathToleranceIndexOf("Mat4LookAtLeft") >= 0 &&
           MathToleranceIndexOf("Mat4PerspectiveFovLeft") >= 0;
}
static_assert(EveryOperationHasATolerance(), "every operation needs a row in kMathTolerances");

constexpr MathUlps MathToleranceFor(std::string_view op, MathSet set) {
    return MathToleranceRowFor(op)->set[static_cast<int>(set)];
}
constexpr MathUlps MathToleranceFor(int slot, MathSet set) {
    return MathToleranceFor(kMathSlotNames[slot], set);
}
