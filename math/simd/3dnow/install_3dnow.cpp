// The 3DNow! set (all 57 slots) and its extended refinement (5 slots). Install3DNowSet
// (processor.cpp) applies them after re-reading the processor.
#include "../../dispatch.h"
#include "../../impl.h"

const MathDispatchTable kMath3DNow = {
    .Vec2Transform = Vec2Transform_3DNow,
    .Vec3Transform = Vec3Transform_3DNow,
    .Vec4Transform = Vec4Transform_3DNow,
    .Mat4Multiply = Mat4Multiply_3DNow,
    .Mat4MultiplyTranspose = Mat4MultiplyTranspose_3DNow,
    .Vec2TransformNormal = Vec2TransformNormal_3DNow,
    .Vec3TransformNormal = Vec3TransformNormal_3DNow,
    .Vec3Normalize = Vec3Normalize_3DNow,
    .Vec4Normalize = Vec4Normalize_3DNow,
    .Vec2TransformCoord = Vec2TransformCoord_3DNow,
    .Vec3TransformCoord = Vec3TransformCoord_3DNow,
    .Mat4Determinant = Mat4Determinant_3DNow,
    .PlaneFromPointNormal = PlaneFromPointNormal_3DNow,
    .PlaneFromPoints = PlaneFromPoints_3DNow,
    .Vec3Project = Vec3Project_3DNow,
    .Vec3Unproject = Vec3Unproject_3DNow,
    .Vec4Cross = Vec4Cross_3DNow,
    .Vec2Hermite = Vec2Hermite_3DNow,
    .Mat4Inverse = Mat4Inverse_3DNow,
    .QuatMultiply = QuatMultiply_3DNow,
    .QuatNormalize = QuatNormalize_3DNow,
    .PlaneNormalize = PlaneNormalize_3DNow,
    .PlaneIntersectLine = PlaneIntersectLine_3DNow,
    .QuatToAxisAngle = QuatToAxisAngle_3DNow,
    .QuatRotationMatrix = QuatRotationMatrix_3DNow,
    .QuatRotationYawPitchRoll = QuatRotationYawPitchRoll_3DNow,
    .Mat4Translation = Mat4Translation_3DNow,
    .Mat4Shadow = Mat4Shadow_3DNow,
    .Mat4Reflect = Mat4Reflect_3DNow,
    .QuatRotationAxis = QuatRotationAxis_3DNow,
    .Mat4RotationX = Mat4RotationX_3DNow,
    .Mat4RotationY = Mat4RotationY_3DNow,
    .Mat4RotationZ = Mat4RotationZ_3DNow,
    .Mat4Scaling = Mat4Scaling_3DNow,
    .PlaneTransform = PlaneTransform_3DNow,
    .QuatSlerp = QuatSlerp_3DNow,
    .QuatBarycentric = QuatBarycentric_3DNow,
    .Mat4Transpose = Mat4Transpose_3DNow,
    .Mat4RotationQuat = Mat4RotationQuat_3DNow,
    .Mat4Transformation = Mat4Transformation_3DNow,
    .Mat4RotationYawPitchRoll = Mat4RotationYawPitchRoll_3DNow,
    .Mat4AffineTransformation = Mat4AffineTransformation_3DNow,
    .Mat4RotationAxis = Mat4RotationAxis_3DNow,
    .QuatSquad = QuatSquad_3DNow,
    .QuatInverse = QuatInverse_3DNow,
    .QuatSquadSetup = QuatSquadSetup_3DNow,
    .Vec2Normalize = Vec2Normalize_3DNow,
    .Vec2CatmullRom = Vec2CatmullRom_3DNow,
    .Vec2Barycentric = Vec2Barycentric_3DNow,
    .Vec3Hermite = Vec3Hermite_3DNow,
    .Vec3CatmullRom = Vec3CatmullRom_3DNow,
    .Vec3Barycentric = Vec3Barycentric_3DNow,
    .Vec4Hermite = Vec4Hermite_3DNow,
    .Vec4CatmullRom = Vec4CatmullRom_3DNow,
    .Vec4Barycentric = Vec4Barycentric_3DNow,
    .QuatLn = QuatLn_3DNow,
    .QuatExp = QuatExp_3DNow,
};

// The extended refinement: five slots over the 3DNow! set.
constexpr MathDispatchTable Make3DNowExtTable() {
    MathDispatchTable t{};
    t.Vec3Unproject = Vec3Unproject_3DNowExt;
    t.Mat4Inverse = Mat4Inverse_3DNowExt;
    t.QuatRotationMatrix = QuatRotationMatrix_3DNowExt;
    t.Mat4RotationQuat = Mat4RotationQuat_3DNowExt;
    t.Mat4Transformation = Mat4Transformation_3DNowExt;
    return t;
}

const MathDispatchTable kMath3DNowExt = Make3DNowExtTable();
