// Plane operations: every set, and GLM and Eigen where they compute the same thing.
#include <Eigen/Geometry>

#include "math_bench_support.h"

using namespace vantor_bench;

namespace {

using EigenPlane = Eigen::Hyperplane<float, 3>;  // coefficients a, b, c, d like ours

[[maybe_unused]] EigenPlane EigenP(const Plane* p) {
    EigenPlane h;
    h.coeffs() = Eigen::Vector4f(p->a, p->b, p->c, p->d);
    return h;
}
[[maybe_unused]] Plane* PutP(Plane* out, const EigenPlane& h) {
    *out = {h.coeffs()[0], h.coeffs()[1], h.coeffs()[2], h.coeffs()[3]};
    return out;
}
[[maybe_unused]] Eigen::Vector3f EigenV(const Vec3* v) { return {v->x, v->y, v->z}; }

}  // namespace

MATH_BENCH_OP(PlaneNormalize);
MATH_BENCH_DIRECT(PlaneNormalize);
MATH_BENCH_EIGEN(PlaneNormalize, [](Plane* o, const Plane* p) {
    EigenPlane h = EigenP(p);
    h.normalize();
    return PutP(o, h);
});

// Eigen's line-plane intersection has no failure path; ours tests for a parallel line.
MATH_BENCH_OP(PlaneIntersectLine);
MATH_BENCH_EIGEN(PlaneIntersectLine, [](Vec3* o, const Plane* p, const Vec3* v1, const Vec3* v2) {
    const auto line = Eigen::ParametrizedLine<float, 3>::Through(EigenV(v1), EigenV(v2));
    const Eigen::Vector3f hit = line.intersectionPoint(EigenP(p));
    *o = {hit.x(), hit.y(), hit.z()};
    return o;
});

MATH_BENCH_OP(PlaneFromPointNormal);
MATH_BENCH_EIGEN(PlaneFromPointNormal, [](Plane* o, const Vec3* point, const Vec3* normal) {
    return PutP(o, EigenPlane(EigenV(normal), EigenV(point)));
});

// Eigen's plane through three points has the opposite orientation; the work is the same.
MATH_BENCH_OP(PlaneFromPoints);
MATH_BENCH_EIGEN(PlaneFromPoints, [](Plane* o, const Vec3* v1, const Vec3* v2, const Vec3* v3) {
    return PutP(o, EigenPlane::Through(EigenV(v1), EigenV(v2), EigenV(v3)));
});

// (a, b, c, d) as a row vector times m, exactly like Vec4Transform.
MATH_BENCH_OP(PlaneTransform);
MATH_BENCH_GLM(PlaneTransform, [](Plane* o, const Plane* p, const Mat4* m) {
    const glm::vec4 r = Glm(m) * glm::vec4(p->a, p->b, p->c, p->d);
    *o = {r.x, r.y, r.z, r.w};
    return o;
});
MATH_BENCH_EIGEN(PlaneTransform, [](Plane* o, const Plane* p, const Mat4* m) {
    EigenRowOut(o) = EigenRow(p) * EigenMat(m);
    return o;
});
