// Quaternion operations: every set, and GLM and Eigen where they compute the same thing.
// (Quaternion to matrix, Mat4RotationQuat, is with the matrices.)
#include <glm/ext/quaternion_exponential.hpp>
#include <glm/gtc/quaternion.hpp>

#include "math_bench_support.h"

using namespace vantor_bench;

namespace {

// GLM's quaternion is built (w, x, y, z); Eigen's stores x, y, z, w like ours.
[[maybe_unused]] glm::quat GlmQ(const Quat* q) { return glm::quat(q->w, q->x, q->y, q->z); }
[[maybe_unused]] Quat* PutQ(Quat* out, const glm::quat& q) {
    return &(*out = {q.x, q.y, q.z, q.w});
}
[[maybe_unused]] Eigen::Map<const Eigen::Quaternionf> EigenQ(const Quat* q) {
    return Eigen::Map<const Eigen::Quaternionf>(&q->x);
}
[[maybe_unused]] Quat* PutQ(Quat* out, const Eigen::Quaternionf& q) {
    Eigen::Map<Eigen::Quaternionf>(&out->x) = q;
    return out;
}

}  // namespace

// Construction.
MATH_BENCH_OP(QuatRotationAxis);
MATH_BENCH_GLM(QuatRotationAxis, [](Quat* o, const Vec3* axis, float angle) {
    return PutQ(o, glm::angleAxis(angle, glm::normalize(Glm(axis))));
});
MATH_BENCH_EIGEN(QuatRotationAxis, [](Quat* o, const Vec3* axis, float angle) {
    const Eigen::Vector3f n = EigenRow(axis).transpose().normalized();
    return PutQ(o, Eigen::Quaternionf(Eigen::AngleAxisf(angle, n)));
});

// Roll about Z, then pitch about X, then yaw about Y: Eigen composes it the same way
// (GLM's Euler constructor uses another order, so it is no peer).
MATH_BENCH_OP(QuatRotationYawPitchRoll);
MATH_BENCH_EIGEN(QuatRotationYawPitchRoll, [](Quat* o, float yaw, float pitch, float roll) {
    return PutQ(o, Eigen::Quaternionf(Eigen::AngleAxisf(yaw, Eigen::Vector3f::UnitY()) *
                                      Eigen::AngleAxisf(pitch, Eigen::Vector3f::UnitX()) *
                                      Eigen::AngleAxisf(roll, Eigen::Vector3f::UnitZ())));
});

// Our row-by-row memory is the peers' column-vector rotation transposed.
MATH_BENCH_OP(QuatRotationMatrix);
MATH_BENCH_GLM(QuatRotationMatrix,
               [](Quat* o, const Mat4* m) { return PutQ(o, glm::quat_cast(glm::mat3(Glm(m)))); });
MATH_BENCH_EIGEN(QuatRotationMatrix, [](Quat* o, const Mat4* m) {
    const Eigen::Matrix3f r = EigenMat(m).topLeftCorner<3, 3>().transpose();
    return PutQ(o, Eigen::Quaternionf(r));
});

// Axis and angle: the peers return a unit axis, not ours divided by |q|, so none here.
MATH_BENCH_OP(QuatToAxisAngle);

// Product: q1 followed by q2 is the peers' q2 * q1.
MATH_BENCH_OP(QuatMultiply);
MATH_BENCH_DIRECT(QuatMultiply);
MATH_BENCH_GLM(QuatMultiply, [](Quat* o, const Quat* q1, const Quat* q2) {
    return PutQ(o, GlmQ(q2) * GlmQ(q1));
});
MATH_BENCH_EIGEN(QuatMultiply, [](Quat* o, const Quat* q1, const Quat* q2) {
    return PutQ(o, Eigen::Quaternionf(EigenQ(q2) * EigenQ(q1)));
});

MATH_BENCH_OP(QuatNormalize);
MATH_BENCH_GLM(QuatNormalize,
               [](Quat* o, const Quat* q) { return PutQ(o, glm::normalize(GlmQ(q))); });
MATH_BENCH_EIGEN(QuatNormalize, [](Quat* o, const Quat* q) {
    return PutQ(o, Eigen::Quaternionf(EigenQ(q).normalized()));
});

MATH_BENCH_OP(QuatInverse);
MATH_BENCH_GLM(QuatInverse, [](Quat* o, const Quat* q) { return PutQ(o, glm::inverse(GlmQ(q))); });
MATH_BENCH_EIGEN(QuatInverse, [](Quat* o, const Quat* q) {
    return PutQ(o, Eigen::Quaternionf(EigenQ(q).inverse()));
});

// Logarithm of a unit quaternion; GLM's exp also scales by e^w, so it is no peer of QuatExp.
MATH_BENCH_OP(QuatLn);
MATH_BENCH_GLM(QuatLn, [](Quat* o, const Quat* q) { return PutQ(o, glm::log(GlmQ(q))); });
MATH_BENCH_OP(QuatExp);

// Interpolation. Both peers' slerp take the shorter arc too.
MATH_BENCH_OP(QuatSlerp);
MATH_BENCH_DIRECT(QuatSlerp);
MATH_BENCH_GLM(QuatSlerp, [](Quat* o, const Quat* q1, const Quat* q2, float t) {
    return PutQ(o, glm::slerp(GlmQ(q1), GlmQ(q2), t));
});
MATH_BENCH_EIGEN(QuatSlerp, [](Quat* o, const Quat* q1, const Quat* q2, float t) {
    return PutQ(o, EigenQ(q1).slerp(t, Eigen::Quaternionf(EigenQ(q2))));
});

MATH_BENCH_OP(QuatSquad);
MATH_BENCH_OP(QuatSquadSetup);
MATH_BENCH_OP(QuatBarycentric);
