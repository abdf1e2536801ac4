// The camera matrices against double-precision references written here, with GLM's
// left-handed look-at and zero-to-one perspective as a second oracle for the references.
#include <array>
#include <cmath>
#include <cstring>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "math_test_support.h"

namespace {

using Ref = std::array<double, 16>;

struct V {
    double x, y, z;
};
V Sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Unit(V a) {
    const double n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}
V Of(const Vec3& v) { return {v.x, v.y, v.z}; }

// The camera's axes as the columns of the 3 x 3 block, the eye moved to the origin.
Ref RefLookAt(const Vec3& eye, const Vec3& at, const Vec3& up) {
    const V z = Unit(Sub(Of(at), Of(eye))), x = Unit(Cross(Of(up), z)), y = Cross(z, x);
    const V e = Of(eye);
    return {x.x, y.x, z.x, 0, x.y,        y.y,        z.y,        0,
            x.z, y.z, z.z, 0, -Dot(x, e), -Dot(y, e), -Dot(z, e), 1};
}

Ref RefPerspective(double fovy, double aspect, double zn, double zf) {
    const double ys = 1 / std::tan(fovy / 2), q = zf / (zf - zn);
    return {ys / aspect, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -q * zn, 0};
}

// GLM's matrices are column-major for column vectors, which is our row-by-row layout for row
// vectors: element [i][j] is our e[4 * i + j].
Ref FromGlm(const glm::dmat4& m) {
    Ref r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[4 * i + j] = m[i][j];
    return r;
}

::testing::AssertionResult NearMat(const Mat4& got, const Ref& want, Tolerance tol) {
    float f[16];
    std::memcpy(f, &got, sizeof f);
    return NearRefN(f, want.data(), 16, tol);
}

::testing::AssertionResult SameRef(const Ref& a, const Ref& b) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-12 * (1 + std::fabs(b[i])))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

class CameraTest : public MathSetTest {};
INSTANTIATE_MATH_SETS(CameraTest);

TEST_P(CameraTest, LookAtMatchesReference) {
    const struct {
        Vec3 eye, at, up;
    } kCases[] = {
        {{0, 0, -100}, {0, 0, 0}, {0, 1, 0}},
        {{10, 5, -20}, {1, -2, 3}, {0, 1, 0}},
        {{-3, 40, 7}, {0.5f, 0, -2}, {0.2f, 3, -0.4f}},  // up neither unit nor perpendicular
        {{1, 1, 1}, {-4, 2, 9}, {0, 0, 1}},
    };
    for (const auto& c : kCases) {
        const Ref want = RefLookAt(c.eye, c.at, c.up);
        ASSERT_TRUE(SameRef(want, FromGlm(glm::lookAtLH(glm::dvec3(c.eye.x, c.eye.y, c.eye.z),
                                                        glm::dvec3(c.at.x, c.at.y, c.at.z),
                                                        glm::dvec3(c.up.x, c.up.y, c.up.z)))));
        const Tolerance tol = MathTolerance("Mat4LookAtLeft", Set());
        Mat4 m;
        EXPECT_EQ(Mat4LookAtLeft(&m, &c.eye, &c.at, &c.up), &m);
        EXPECT_TRUE(NearMat(m, want, tol)) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
    }
}

// The scene's camera: the identity but _43 = 100, the zero dot products stored as -0.0.
TEST_P(CameraTest, SceneCamera) {
    const Vec3 eye = {0, 0, -100}, at = {0, 0, 0}, up = {0, 1, 0};
    Mat4 m;
    Mat4LookAtLeft(&m, &eye, &at, &up);
    Ref want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 100, 1};
    EXPECT_TRUE(NearMat(m, want, MathTolerance("Mat4LookAtLeft", Set())));
    EXPECT_EQ(m._41, 0.0f);
    EXPECT_TRUE(std::signbit(m._41));
    EXPECT_EQ(m._42, 0.0f);
    EXPECT_TRUE(std::signbit(m._42));
}

// eye = at: the normaliser sees a zero vector, so the axes are zero; not a failure.
TEST_P(CameraTest, LookAtWithEyeOnTargetGivesZeroAxes) {
    const Vec3 eye = {1, 2, 3}, up = {0, 1, 0};
    Mat4 m;
    EXPECT_EQ(Mat4LookAtLeft(&m, &eye, &eye, &up), &m);
    Ref want{};
    want[15] = 1;
    EXPECT_TRUE(NearMat(m, want, {0, 0}));
}

TEST(Perspective, MatchesReference) {
    // One implementation, computed like the portable rotations: sine and cosine rounded to
    // float, then one rounding per element.
    const Tolerance tol = MathTolerance("Mat4PerspectiveFovLeft", MathSet::Portable);
    const float kCases[][4] = {{0.7853982f, 1, 1, 500},
                               {1.2f, 4.0f / 3, 0.1f, 100},
                               {0.3f, 0.5f, 5, 6},
                               {2.5f, 2, 1, 1e6f}};
    for (const auto& c : kCases) {
        const Ref want = RefPerspective(c[0], c[1], c[2], c[3]);
        ASSERT_TRUE(SameRef(want, FromGlm(glm::perspectiveLH_ZO<double>(c[0], c[1], c[2], c[3]))));
        Mat4 m;
        FillSentinel(&m);  // every element is written
        EXPECT_EQ(Mat4PerspectiveFovLeft(&m, c[0], c[1], c[2], c[3]), &m);
        EXPECT_TRUE(NearMat(m, want, tol)) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    }
}

// The scene's projection, and what it does to depth: near plane to 0, far plane to 1.
TEST(Perspective, SceneProjection) {
    Mat4 m;
    Mat4PerspectiveFovLeft(&m, 0.7853982f, 1, 1, 500);
    EXPECT_FLOAT_EQ(m._11, 2.4142134f);
    EXPECT_FLOAT_EQ(m._22, 2.4142134f);
    EXPECT_FLOAT_EQ(m._33, 1.002004f);
    EXPECT_EQ(m._34, 1.0f);
    EXPECT_FLOAT_EQ(m._43, -1.002004f);
    EXPECT_EQ(m._44, 0.0f);
    for (float z : {1.0f, 500.0f}) {
        const double depth = (double(z) * m._33 + m._43) / (double(z) * m._34 + m._44);
        EXPECT_NEAR(depth, z == 1 ? 0 : 1, 1e-6) << z;
    }
}

// Unguarded: a zero aspect gives an infinite x scale rather than a failure.
TEST(Perspective, ZeroAspectIsUnguarded) {
    Mat4 m;
    EXPECT_EQ(Mat4PerspectiveFovLeft(&m, 1, 0, 1, 10), &m);
    EXPECT_TRUE(std::isinf(m._11));
    EXPECT_TRUE(std::isfinite(m._22));
}

}  // namespace
