// Matrix operations and the camera builders: every set, and GLM and Eigen where they compute
// the same matrix. Our row-by-row matrices for row vectors have the memory of GLM's and of
// Eigen's column-major matrices for column vectors, so a peer's rotation, translation,
// look-at or perspective is copied out as it is.
#include <Eigen/Geometry>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "math_bench_support.h"

using namespace vantor_bench;

namespace {

[[maybe_unused]] Mat4* PutGlm(Mat4* out, const glm::mat4& m) {
    std::memcpy(out, glm::value_ptr(m), sizeof *out);
    return out;
}
// Row by row, for products: EigenRows(a) * EigenRows(b) is our a x b.
[[maybe_unused]] Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>> EigenRows(Mat4* m) {
    return Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(&m->_11);
}
// Column by column, for transforms: Eigen's column-vector matrix is our row-vector one.
[[maybe_unused]] Eigen::Map<Eigen::Matrix4f> EigenColumns(Mat4* m) {
    return Eigen::Map<Eigen::Matrix4f>(&m->_11);
}
[[maybe_unused]] Mat4* PutEigenRotation(Mat4* out, const Eigen::Matrix3f& r) {
    auto m = EigenColumns(out);
    m.setIdentity();
    m.topLeftCorner<3, 3>() = r;
    return out;
}

}  // namespace

// Products.
MATH_BENCH_OP(Mat4Multiply);
MATH_BENCH_DIRECT(Mat4Multiply);
MATH_BENCH_GLM(Mat4Multiply, [](Mat4* o, const Mat4* a, const Mat4* b) {
    return PutGlm(o, Glm(b) * Glm(a));  // (A B)^T = B^T A^T
});
MATH_BENCH_EIGEN(Mat4Multiply, [](Mat4* o, const Mat4* a, const Mat4* b) {
    EigenRows(o) = EigenMat(a) * EigenMat(b);
    return o;
});

MATH_BENCH_OP(Mat4MultiplyTranspose);
MATH_BENCH_GLM(Mat4MultiplyTranspose, [](Mat4* o, const Mat4* a, const Mat4* b) {
    return PutGlm(o, glm::transpose(Glm(b) * Glm(a)));
});
MATH_BENCH_EIGEN(Mat4MultiplyTranspose, [](Mat4* o, const Mat4* a, const Mat4* b) {
    EigenRows(o) = (EigenMat(a) * EigenMat(b)).transpose();
    return o;
});

MATH_BENCH_OP(Mat4Transpose);
MATH_BENCH_GLM(Mat4Transpose,
               [](Mat4* o, const Mat4* m) { return PutGlm(o, glm::transpose(Glm(m))); });
MATH_BENCH_EIGEN(Mat4Transpose, [](Mat4* o, const Mat4* m) {
    EigenRows(o) = EigenMat(m).transpose();
    return o;
});

// Determinant and inverse (the inverse peers report the determinant too).
MATH_BENCH_OP(Mat4Determinant);
MATH_BENCH_GLM(Mat4Determinant, [](const Mat4* m) { return glm::determinant(Glm(m)); });
MATH_BENCH_EIGEN(Mat4Determinant, [](const Mat4* m) { return EigenMat(m).determinant(); });

MATH_BENCH_OP(Mat4Inverse);
MATH_BENCH_GLM(Mat4Inverse, [](Mat4* o, float* det, const Mat4* m) {
    const glm::mat4 g = Glm(m);
    if (det) *det = glm::determinant(g);
    return PutGlm(o, glm::inverse(g));
});
MATH_BENCH_EIGEN(Mat4Inverse, [](Mat4* o, float* det, const Mat4* m) -> Mat4* {
    Eigen::Matrix4f inverse;
    float d;
    bool invertible;
    EigenMat(m).computeInverseAndDetWithCheck(inverse, d, invertible);
    if (det) *det = d;
    if (!invertible) return nullptr;
    EigenRows(o) = inverse;
    return o;
});

// Elementary matrices.
MATH_BENCH_OP(Mat4Scaling);
MATH_BENCH_GLM(Mat4Scaling, [](Mat4* o, float x, float y, float z) {
    return PutGlm(o, glm::scale(glm::mat4(1.0f), glm::vec3(x, y, z)));
});
MATH_BENCH_EIGEN(Mat4Scaling, [](Mat4* o, float x, float y, float z) {
    EigenColumns(o) = Eigen::Vector4f(x, y, z, 1).asDiagonal();
    return o;
});

MATH_BENCH_OP(Mat4Translation);
MATH_BENCH_GLM(Mat4Translation, [](Mat4* o, float x, float y, float z) {
    return PutGlm(o, glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)));
});
MATH_BENCH_EIGEN(Mat4Translation, [](Mat4* o, float x, float y, float z) {
    EigenColumns(o) = Eigen::Affine3f(Eigen::Translation3f(x, y, z)).matrix();
    return o;
});

// Rotations.
MATH_BENCH_OP(Mat4RotationX);
MATH_BENCH_OP(Mat4RotationY);
MATH_BENCH_OP(Mat4RotationZ);
MATH_BENCH_GLM(Mat4RotationX, [](Mat4* o, float a) { return PutGlm(o, glm::eulerAngleX(a)); });
MATH_BENCH_GLM(Mat4RotationY, [](Mat4* o, float a) { return PutGlm(o, glm::eulerAngleY(a)); });
MATH_BENCH_GLM(Mat4RotationZ, [](Mat4* o, float a) { return PutGlm(o, glm::eulerAngleZ(a)); });
MATH_BENCH_EIGEN(Mat4RotationX, [](Mat4* o, float a) {
    return PutEigenRotation(o, Eigen::AngleAxisf(a, Eigen::Vector3f::UnitX()).matrix());
});
MATH_BENCH_EIGEN(Mat4RotationY, [](Mat4* o, float a) {
    return PutEigenRotation(o, Eigen::AngleAxisf(a, Eigen::Vector3f::UnitY()).matrix());
});
MATH_BENCH_EIGEN(Mat4RotationZ, [](Mat4* o, float a) {
    return PutEigenRotation(o, Eigen::AngleAxisf(a, Eigen::Vector3f::UnitZ()).matrix());
});

MATH_BENCH_OP(Mat4RotationAxis);
MATH_BENCH_GLM(Mat4RotationAxis, [](Mat4* o, const Vec3* axis, float a) {
    return PutGlm(o, glm::rotate(glm::mat4(1.0f), a, Glm(axis)));  // normalises the axis
});
MATH_BENCH_EIGEN(Mat4RotationAxis, [](Mat4* o, const Vec3* axis, float a) {
    const Eigen::Vector3f n(axis->x, axis->y, axis->z);
    return PutEigenRotation(o, Eigen::AngleAxisf(a, n.normalized()).matrix());
});

MATH_BENCH_OP(Mat4RotationQuat);
MATH_BENCH_GLM(Mat4RotationQuat, [](Mat4* o, const Quat* q) {
    return PutGlm(o, glm::mat4_cast(glm::quat(q->w, q->x, q->y, q->z)));
});
MATH_BENCH_EIGEN(Mat4RotationQuat, [](Mat4* o, const Quat* q) {
    return PutEigenRotation(o, Eigen::Quaternionf(q->w, q->x, q->y, q->z).toRotationMatrix());
});

// Roll about Z first, then pitch about X, then yaw about Y: GLM's yawPitchRoll is Y X Z for
// column vectors, the same rotation.
MATH_BENCH_OP(Mat4RotationYawPitchRoll);
MATH_BENCH_GLM(Mat4RotationYawPitchRoll, [](Mat4* o, float yaw, float pitch, float roll) {
    return PutGlm(o, glm::yawPitchRoll(yaw, pitch, roll));
});
MATH_BENCH_EIGEN(Mat4RotationYawPitchRoll, [](Mat4* o, float yaw, float pitch, float roll) {
    const Eigen::Matrix3f r = (Eigen::AngleAxisf(yaw, Eigen::Vector3f::UnitY()) *
                               Eigen::AngleAxisf(pitch, Eigen::Vector3f::UnitX()) *
                               Eigen::AngleAxisf(roll, Eigen::Vector3f::UnitZ()))
                                  .toRotationMatrix();
    return PutEigenRotation(o, r);
});

// Composite builders and plane matrices: no peer builds the same matrix.
MATH_BENCH_OP(Mat4Transformation);
MATH_BENCH_OP(Mat4AffineTransformation);
MATH_BENCH_OP(Mat4Shadow);
MATH_BENCH_OP(Mat4Reflect);

// The camera builders are not dispatched; the look-at normalises through the set's
// Vec3Normalize, so it runs under every set. Eigen has neither.
MATH_BENCH_SETS(Mat4LookAtLeft, &Mat4LookAtLeft);
MATH_BENCH_GLM(Mat4LookAtLeft, [](Mat4* o, const Vec3* eye, const Vec3* at, const Vec3* up) {
    return PutGlm(o, glm::lookAtLH(Glm(eye), Glm(at), Glm(up)));
});
#if !VANTOR_BENCH_GLM_SIMD
MATH_BENCH_REGISTER(AddPeer("Mat4PerspectiveFovLeft", MathSetName(MathSet::Portable),
                            &Mat4PerspectiveFovLeft));
#endif
MATH_BENCH_GLM(Mat4PerspectiveFovLeft, [](Mat4* o, float fovy, float aspect, float zn, float zf) {
    return PutGlm(o, glm::perspectiveLH_ZO(fovy, aspect, zn, zf));
});

// The scene's per-frame matrices: world = RotationX x RotationY x RotationZ (the last
// product in place), the fixed camera and the projection.
namespace {
[[maybe_unused]] Mat4* SceneFrameTransforms(Mat4* world, float t) {
    static const Vec3 eye = {0, 0, -100}, at = {0, 0, 0}, up = {0, 1, 0};
    Mat4 x, y, z, view, projection;
    Mat4RotationX(&x, t);
    Mat4RotationY(&y, t * 0.7f);
    Mat4RotationZ(&z, t * 0.3f);
    Mat4Multiply(world, &x, &y);
    Mat4Multiply(world, world, &z);
    Mat4LookAtLeft(&view, &eye, &at, &up);
    Mat4PerspectiveFovLeft(&projection, 0.7853982f, 1, 1, 500);
    benchmark::DoNotOptimize(view);
    benchmark::DoNotOptimize(projection);
    return world;
}
}  // namespace
MATH_BENCH_SETS(SceneFrameTransforms, &SceneFrameTransforms);
