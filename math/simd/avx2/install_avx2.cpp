// The AVX2 + FMA set's slots (selection state 4). It goes over the SSE2 set: the slots not
// listed here keep what the SSE2 set's selection leaves in them. PlaneFromPointNormal,
// PlaneTransform, Mat4RotationQuat and QuatSlerp are written
// but not installed: in float they measure a few tenths of an ulp (slerp: 0.7) above the
// double-precision code the SSE2 set runs there, and no slot may lose accuracy.
// QuatNormalize is written but not installed: with the portable guards
// it measures 15 to 25% slower than the SSE2 set's code (which has none), and no slot may
// lose speed; there the set gives NaNs for a zero quaternion, as the SSE2 set does.
// Vec2Normalize computes in double (the portable bits); Vec3Project and Vec3Unproject run
// after the matrix combination in double.
#include "math/dispatch.h"
#include "math/impl.h"

namespace {

constexpr MathDispatchTable MakeAVX2FMATable() {
    MathDispatchTable t{};
    t.Vec2Transform = Vec2Transform_AVX2FMA;
    t.Vec3Transform = Vec3Transform_AVX2FMA;
    t.Vec4Transform = Vec4Transform_AVX2FMA;
    t.Mat4Multiply = Mat4Multiply_AVX2FMA;
    t.Mat4MultiplyTranspose = Mat4MultiplyTranspose_AVX2FMA;
    t.Vec2TransformNormal = Vec2TransformNormal_AVX2FMA;
    t.Vec3TransformNormal = Vec3TransformNormal_AVX2FMA;
    t.Vec3Normalize = Vec3Normalize_AVX2FMA;
    t.Vec2TransformCoord = Vec2TransformCoord_AVX2FMA;
    t.Vec3TransformCoord = Vec3TransformCoord_AVX2FMA;
    t.QuatMultiply = QuatMultiply_AVX2FMA;
    t.PlaneNormalize = PlaneNormalize_AVX2FMA;
    t.QuatRotationYawPitchRoll = QuatRotationYawPitchRoll_AVX2FMA;
    t.Mat4Translation = Mat4Translation_AVX2FMA;
    t.QuatRotationAxis = QuatRotationAxis_AVX2FMA;
    t.Mat4RotationX = Mat4RotationX_AVX2FMA;
    t.Mat4RotationY = Mat4RotationY_AVX2FMA;
    t.Mat4RotationZ = Mat4RotationZ_AVX2FMA;
    t.Mat4Scaling = Mat4Scaling_AVX2FMA;
    t.Mat4Transpose = Mat4Transpose_AVX2FMA;
    t.Mat4RotationYawPitchRoll = Mat4RotationYawPitchRoll_AVX2FMA;
    t.Mat4RotationAxis = Mat4RotationAxis_AVX2FMA;
    t.QuatInverse = QuatInverse_AVX2FMA;
    t.Vec4Normalize = Vec4Normalize_AVX2FMA;
    t.Vec2Normalize = Vec2Normalize_AVX2FMA;
    t.Vec3Project = Vec3Project_AVX2FMA;
    t.Vec3Unproject = Vec3Unproject_AVX2FMA;
    t.Vec4Cross = Vec4Cross_AVX2FMA;
    t.Vec2Hermite = Vec2Hermite_AVX2FMA;
    t.Vec3Hermite = Vec3Hermite_AVX2FMA;
    t.Vec4Hermite = Vec4Hermite_AVX2FMA;
    t.Vec2CatmullRom = Vec2CatmullRom_AVX2FMA;
    t.Vec3CatmullRom = Vec3CatmullRom_AVX2FMA;
    t.Vec4CatmullRom = Vec4CatmullRom_AVX2FMA;
    t.Vec2Barycentric = Vec2Barycentric_AVX2FMA;
    t.Vec3Barycentric = Vec3Barycentric_AVX2FMA;
    t.Vec4Barycentric = Vec4Barycentric_AVX2FMA;
    return t;
}

}  // namespace

const MathDispatchTable kMathAVX2FMA = MakeAVX2FMATable();
