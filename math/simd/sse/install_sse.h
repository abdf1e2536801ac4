// The SSE set's slots (selection state 3): 33 operations; every other slot keeps the
// portable implementation or the x86 tier. The SSE2 set starts from this table.
#pragma once

#include "../../dispatch.h"
#include "../../impl.h"

// Every slot starts value-initialised by t{}, so the 33 assignments below are the only slots this
// table sets; being constexpr and inline, the function lets kMathSSE be built as a constant and
// any other set copy the same table and add to it.
inline constexpr MathDispatchTable MakeSSETable() {
    MathDispatchTable t{};
    // Only single-element operations go here; the array forms are slots of the separate
    // MathArrayDispatchTable.
    t.Vec2Transform = Vec2Transform_SSE;
    t.Vec3Transform = Vec3Transform_SSE;
    t.Vec4Transform = Vec4Transform_SSE;
    t.Mat4Multiply = Mat4Multiply_SSE;
    t.Mat4MultiplyTranspose = Mat4MultiplyTranspose_SSE;
    t.Vec2TransformNormal = Vec2TransformNormal_SSE;
    t.Vec3TransformNormal = Vec3TransformNormal_SSE;
    t.Vec3Normalize = Vec3Normalize_SSE;
    t.Vec4Normalize = Vec4Normalize_SSE;
    t.Vec2TransformCoord = Vec2TransformCoord_SSE;
    t.Vec3TransformCoord = Vec3TransformCoord_SSE;
    t.Mat4Determinant = Mat4Determinant_SSE;
    t.PlaneFromPoints = PlaneFromPoints_SSE;
    t.Vec4Cross = Vec4Cross_SSE;
    t.Vec2Hermite = Vec2Hermite_SSE;
    t.Mat4Inverse = Mat4Inverse_SSE;
    t.QuatMultiply = QuatMultiply_SSE;
    t.QuatNormalize = QuatNormalize_SSE;
    t.PlaneNormalize = PlaneNormalize_SSE;
    t.PlaneIntersectLine = PlaneIntersectLine_SSE;
    t.QuatRotationMatrix = QuatRotationMatrix_SSE;
    t.QuatRotationYawPitchRoll = QuatRotationYawPitchRoll_SSE;
    t.Mat4Shadow = Mat4Shadow_SSE;
    t.Mat4Reflect = Mat4Reflect_SSE;
    t.QuatInverse = QuatInverse_SSE;
    t.Vec2CatmullRom = Vec2CatmullRom_SSE;
    t.Vec2Barycentric = Vec2Barycentric_SSE;
    t.Vec3Hermite = Vec3Hermite_SSE;
    t.Vec3CatmullRom = Vec3CatmullRom_SSE;
    t.Vec3Barycentric = Vec3Barycentric_SSE;
    t.Vec4Hermite = Vec4Hermite_SSE;
    t.Vec4CatmullRom = Vec4CatmullRom_SSE;
    t.Vec4Barycentric = Vec4Barycentric_SSE;
    // Returned by value, so each caller gets its own copy and changing a slot in one copy leaves
    // kMathSSE unchanged.
    return t;
}
