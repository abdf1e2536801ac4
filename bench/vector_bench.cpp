// Vector operations: every set, and GLM and Eigen where they have the operation.
#include "math_bench_support.h"

using namespace vantor_bench;

// Interpolation.
MATH_BENCH_OP(Vec2Hermite);
MATH_BENCH_OP(Vec3Hermite);
MATH_BENCH_OP(Vec4Hermite);
// Point, tangent, point, tangent, then s: our argument order is GLM's, so each overload passes its
// arguments straight through and Put copies the result back.
MATH_BENCH_GLM(Vec2Hermite,
               [](Vec2* o, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2,
                  float s) { return Put(o, glm::hermite(Glm(p1), Glm(t1), Glm(p2), Glm(t2), s)); });
MATH_BENCH_GLM(Vec3Hermite,
               [](Vec3* o, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2,
                  float s) { return Put(o, glm::hermite(Glm(p1), Glm(t1), Glm(p2), Glm(t2), s)); });
MATH_BENCH_GLM(Vec4Hermite,
               [](Vec4* o, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2,
                  float s) { return Put(o, glm::hermite(Glm(p1), Glm(t1), Glm(p2), Glm(t2), s)); });

MATH_BENCH_OP(Vec2CatmullRom);
MATH_BENCH_OP(Vec3CatmullRom);
MATH_BENCH_OP(Vec4CatmullRom);
// The curve runs from v1 at s = 0 to v2 at s = 1. v0 and v3 only shape the tangents at those ends,
// so all four points are always read.
MATH_BENCH_GLM(Vec2CatmullRom, [](Vec2* o, const Vec2* v0, const Vec2* v1, const Vec2* v2,
                                  const Vec2* v3, float s) {
    return Put(o, glm::catmullRom(Glm(v0), Glm(v1), Glm(v2), Glm(v3), s));
});
MATH_BENCH_GLM(Vec3CatmullRom, [](Vec3* o, const Vec3* v0, const Vec3* v1, const Vec3* v2,
                                  const Vec3* v3, float s) {
    return Put(o, glm::catmullRom(Glm(v0), Glm(v1), Glm(v2), Glm(v3), s));
});
MATH_BENCH_GLM(Vec4CatmullRom, [](Vec4* o, const Vec4* v0, const Vec4* v1, const Vec4* v2,
                                  const Vec4* v3, float s) {
    return Put(o, glm::catmullRom(Glm(v0), Glm(v1), Glm(v2), Glm(v3), s));
});

// GLM and Eigen have no barycentric combination of vectors.
MATH_BENCH_OP(Vec2Barycentric);
MATH_BENCH_OP(Vec3Barycentric);
MATH_BENCH_OP(Vec4Barycentric);

// Transformation: row vector times matrix.
MATH_BENCH_OP(Vec2Transform);
MATH_BENCH_OP(Vec3Transform);
MATH_BENCH_OP(Vec4Transform);
MATH_BENCH_DIRECT(Vec4Transform);
// GLM's column-vector matrix has our row-vector memory, so Glm(m) * v is our v x m. Padding (x, y)
// to (x, y, 0, 1) zeroes out the third row and adds the fourth, and the result is a full Vec4.
MATH_BENCH_GLM(Vec2Transform, [](Vec4* o, const Vec2* v, const Mat4* m) {
    return Put(o, Glm(m) * glm::vec4(v->x, v->y, 0.0f, 1.0f));
});
// A 1 in w means the fourth row, the translation, is always added.
MATH_BENCH_GLM(Vec3Transform, [](Vec4* o, const Vec3* v, const Mat4* m) {
    return Put(o, Glm(m) * glm::vec4(Glm(v), 1.0f));
});
MATH_BENCH_GLM(Vec4Transform,
               [](Vec4* o, const Vec4* v, const Mat4* m) { return Put(o, Glm(m) * Glm(v)); });
MATH_BENCH_EIGEN(Vec2Transform, [](Vec4* o, const Vec2* v, const Mat4* m) {
    // This is the same product as (x, y, 0, 1) x m, without multiplying by the zero and the one.
    // For v = (2, 3) it gives 2 x row 0 + 3 x row 1 + row 3.
    EigenRowOut(o) = EigenRow(v) * EigenMat(m).topRows<2>() + EigenMat(m).row(3);
    return o;
});
MATH_BENCH_EIGEN(Vec3Transform, [](Vec4* o, const Vec3* v, const Mat4* m) {
    EigenRowOut(o) = EigenRow(v) * EigenMat(m).topRows<3>() + EigenMat(m).row(3);
    return o;
});
// There is no padding here: all four rows are weighted by v's components.
MATH_BENCH_EIGEN(Vec4Transform, [](Vec4* o, const Vec4* v, const Mat4* m) {
    EigenRowOut(o) = EigenRow(v) * EigenMat(m);
    return o;
});

MATH_BENCH_OP(Vec2TransformCoord);
MATH_BENCH_OP(Vec3TransformCoord);
// The full product is divided by its own w. For example, r = (2, 4, 6, 2) gives (1, 2, 3).
MATH_BENCH_GLM(Vec3TransformCoord, [](Vec3* o, const Vec3* v, const Mat4* m) {
    const glm::vec4 r = Glm(m) * glm::vec4(Glm(v), 1.0f);
    return Put(o, glm::vec3(r) / r.w);
});
MATH_BENCH_OP(Vec2TransformNormal);
MATH_BENCH_OP(Vec3TransformNormal);

// Normalisation.
MATH_BENCH_OP(Vec2Normalize);
MATH_BENCH_OP(Vec3Normalize);
MATH_BENCH_OP(Vec4Normalize);
MATH_BENCH_DIRECT(Vec3Normalize);
MATH_BENCH_GLM(Vec2Normalize,
               [](Vec2* o, const Vec2* v) { return Put(o, glm::normalize(Glm(v))); });
MATH_BENCH_GLM(Vec3Normalize,
               [](Vec3* o, const Vec3* v) { return Put(o, glm::normalize(Glm(v))); });
MATH_BENCH_GLM(Vec4Normalize,
               [](Vec4* o, const Vec4* v) { return Put(o, glm::normalize(Glm(v))); });
MATH_BENCH_EIGEN(Vec2Normalize, [](Vec2* o, const Vec2* v) {
    EigenRowOut(o) = EigenRow(v).normalized();
    return o;
});
MATH_BENCH_EIGEN(Vec3Normalize, [](Vec3* o, const Vec3* v) {
    EigenRowOut(o) = EigenRow(v).normalized();
    return o;
});
MATH_BENCH_EIGEN(Vec4Normalize, [](Vec4* o, const Vec4* v) {
    EigenRowOut(o) = EigenRow(v).normalized();
    return o;
});

// Neither GLM nor Eigen is registered for these three, so only the sets are measured.
MATH_BENCH_OP(Vec4Cross);
MATH_BENCH_OP(Vec3Project);
MATH_BENCH_OP(Vec3Unproject);
