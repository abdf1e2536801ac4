// The AVX2 + FMA set's slots (selection state 4). It goes over the SSE2 set: the slots not
// listed here keep what the SSE2 set's selection leaves in them; today it fills all 57.
// Every slot is at least as accurate as the SSE2 set's. Where float arithmetic cannot match
// the double-precision code the SSE2 set runs, the set computes in double lanes and rounds
// once: the determinant, the inverse, the rotation of a quaternion, the two composite
// builders, the plane operations other than PlaneNormalize, QuatToAxisAngle,
// QuatRotationMatrix, QuatSlerp and the interpolators built on it, QuatLn, QuatExp and
// QuatSquadSetup; Vec3Project and Vec3Unproject run after the matrix combination in double.
// Vec2Normalize refines the float reciprocal square root in double (to about 2^-43). Vec4Normalize
// and QuatNormalize keep the portable guards at some 5 to 20% above the SSE2 set's unguarded time.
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
    t.QuatNormalize = QuatNormalize_AVX2FMA;
    t.QuatToAxisAngle = QuatToAxisAngle_AVX2FMA;
    t.QuatRotationMatrix = QuatRotationMatrix_AVX2FMA;
    t.QuatSlerp = QuatSlerp_AVX2FMA;
    t.QuatBarycentric = QuatBarycentric_AVX2FMA;
    t.QuatSquad = QuatSquad_AVX2FMA;
    t.QuatSquadSetup = QuatSquadSetup_AVX2FMA;
    t.QuatLn = QuatLn_AVX2FMA;
    t.QuatExp = QuatExp_AVX2FMA;
    t.Mat4Determinant = Mat4Determinant_AVX2FMA;
    t.Mat4Inverse = Mat4Inverse_AVX2FMA;
    t.Mat4Shadow = Mat4Shadow_AVX2FMA;
    t.Mat4Reflect = Mat4Reflect_AVX2FMA;
    t.Mat4RotationQuat = Mat4RotationQuat_AVX2FMA;
    t.Mat4Transformation = Mat4Transformation_AVX2FMA;
    t.Mat4AffineTransformation = Mat4AffineTransformation_AVX2FMA;
    t.PlaneFromPointNormal = PlaneFromPointNormal_AVX2FMA;
    t.PlaneFromPoints = PlaneFromPoints_AVX2FMA;
    t.PlaneIntersectLine = PlaneIntersectLine_AVX2FMA;
    t.PlaneTransform = PlaneTransform_AVX2FMA;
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
