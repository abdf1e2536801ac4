// Matrix operations under every implementation set, against double-precision references
// written here (Eigen serves as a second oracle for rotations, determinants and inverses).
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <eigen3/Eigen/Dense>
#include <limits>
#include <string>
#include <vector>

#include "math_test_support.h"

namespace {

// A reference matrix: sixteen doubles, row by row like Mat4.
using Ref = std::array<double, 16>;

Ref RefOf(const Mat4& m) {
    float f[16];
    std::memcpy(f, &m, sizeof f);
    Ref r;
    for (int i = 0; i < 16; ++i) r[i] = f[i];
    return r;
}

std::array<float, 16> Floats(const Mat4& m) {
    std::array<float, 16> f;
    std::memcpy(f.data(), &m, sizeof(Mat4));
    return f;
}

Ref RefIdentity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Ref RefMul(const Ref& a, const Ref& b) {
    Ref r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    return r;
}

Ref RefTranspose(const Ref& a) {
    Ref r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[4 * i + j] = a[4 * j + i];
    return r;
}

Ref RefTranslation(double x, double y, double z) {
    Ref r = RefIdentity();
    r[12] = x, r[13] = y, r[14] = z;
    return r;
}

Ref RefScaling(double x, double y, double z) {
    Ref r = RefIdentity();
    r[0] = x, r[5] = y, r[10] = z;
    return r;
}

// Axis rotations with row vectors: X turns +y toward +z, Y +z toward +x, Z +x toward +y.
Ref RefRotX(double a) {
    const double s = std::sin(a), c = std::cos(a);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}
Ref RefRotY(double a) {
    const double s = std::sin(a), c = std::cos(a);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}
Ref RefRotZ(double a) {
    const double s = std::sin(a), c = std::cos(a);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Eigen's matrices act on column vectors; ours on row vectors, so ours is the transpose.
Ref FromEigen3(const Eigen::Matrix3d& m) {
    Ref r = RefIdentity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[4 * i + j] = m(j, i);
    return r;
}

Ref RefQuat(const Quat& q) {
    // Eigen builds the matrix without normalising, so a non-unit q scales here too.
    return FromEigen3(Eigen::Quaterniond(q.w, q.x, q.y, q.z).toRotationMatrix());
}

Ref RefAxis(const Vec3& axis, double angle) {
    const Eigen::Vector3d n(axis.x, axis.y, axis.z);
    return FromEigen3(Eigen::AngleAxisd(angle, n.normalized()).toRotationMatrix());
}

// Determinant and inverse by Gaussian elimination with partial pivoting.
double RefDet(Ref a) {
    double det = 1;
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[4 * r + c]) > std::fabs(a[4 * p + c])) p = r;
        if (a[4 * p + c] == 0) return 0;
        if (p != c) {
            for (int k = 0; k < 4; ++k) std::swap(a[4 * p + k], a[4 * c + k]);
            det = -det;
        }
        det *= a[4 * c + c];
        for (int r = c + 1; r < 4; ++r) {
            const double f = a[4 * r + c] / a[4 * c + c];
            for (int k = c; k < 4; ++k) a[4 * r + k] -= f * a[4 * c + k];
        }
    }
    return det;
}

Ref RefInverse(Ref a) {
    Ref inv = RefIdentity();
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[4 * r + c]) > std::fabs(a[4 * p + c])) p = r;
        for (int k = 0; k < 4; ++k) {
            std::swap(a[4 * p + k], a[4 * c + k]);
            std::swap(inv[4 * p + k], inv[4 * c + k]);
        }
        const double d = a[4 * c + c];
        for (int k = 0; k < 4; ++k) a[4 * c + k] /= d, inv[4 * c + k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[4 * r + c];
            for (int k = 0; k < 4; ++k)
                a[4 * r + k] -= f * a[4 * c + k], inv[4 * r + k] -= f * inv[4 * c + k];
        }
    }
    return inv;
}

Eigen::Matrix4d EigenOf(const Ref& a) {
    Eigen::Matrix4d m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m(i, j) = a[4 * i + j];
    return m;
}

// The plane scaled to a unit normal, or all zeros when the normal is too small.
std::array<double, 4> RefNormalizePlane(const Plane& p) {
    const double s = double(p.a) * p.a + double(p.b) * p.b + double(p.c) * p.c;
    if (s <= 1.1754943508222875e-38) return {0, 0, 0, 0};
    const double k = 1 / std::sqrt(s);
    return {p.a * k, p.b * k, p.c * k, p.d * k};
}

Ref RefShadow(const Vec4& l, const Plane& plane) {
    const auto p = RefNormalizePlane(plane);
    const double light[4] = {l.x, l.y, l.z, l.w};
    const double k = p[0] * light[0] + p[1] * light[1] + p[2] * light[2] + p[3] * light[3];
    Ref r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[4 * i + j] = (i == j ? k : 0) - p[i] * light[j];
    return r;
}

// Reflection of the point x in the plane: x - 2 (n.x + d) n, as a row-vector matrix.
Ref RefReflect(const Plane& plane) {
    const auto p = RefNormalizePlane(plane);
    Ref r = RefIdentity();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) r[4 * i + j] -= 2 * p[i] * p[j];
    return r;
}

::testing::AssertionResult NearMat(const Mat4& got, const Ref& want, Tolerance tol) {
    const auto f = Floats(got);
    return NearRefN(f.data(), want.data(), 16, tol);
}

bool Runs(MathSlot slot, const char* set) {
    return std::strcmp(MathSlotImplementation(slot), set) == 0;
}

// General matrices: affine, general, a projection, symmetric, identity.
const Mat4 kMatrices[] = {
    {1.5f, -0.25f, 0.75f, 0, 0.5f, 2, -1, 0, -0.75f, 0.5f, 1.25f, 0, 3, -2, 0.5f, 1},
    {0.8f, 0.1f, -0.3f, 0.2f, -0.4f, 1.1f, 0.6f, -0.1f, 0.25f, -0.7f, 0.9f, 0.3f, 1.2f, 0.4f, -0.8f,
     1.05f},
    {1.8106601f, 0, 0, 0, 0, 2.4142134f, 0, 0, 0, 0, 1.002004f, 1, 0, 0, -1.002004f, 0},
    {2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 1, 0, 0, 1, 5},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
};

Mat4 Diag(float a, float b, float c, float d) {
    return {a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d};
}

Quat UnitQuat(double ax, double ay, double az, double angle) {
    const double n = std::sqrt(ax * ax + ay * ay + az * az), s = std::sin(angle / 2) / n;
    return {float(ax * s), float(ay * s), float(az * s), float(std::cos(angle / 2))};
}

class MatrixTest : public MathSetTest {
  protected:
    Tolerance Tol(MathSlot slot) const { return MathTolerance(slot, Set()); }
};
INSTANTIATE_MATH_SETS(MatrixTest);

TEST_P(MatrixTest, MultiplyMatchesReferenceForEveryPair) {
    const Tolerance tol = Tol(MathSlot_Mat4Multiply);
    for (const Mat4& a : kMatrices)
        for (const Mat4& b : kMatrices) {
            Mat4 out;
            EXPECT_EQ(Mat4Multiply(&out, &a, &b), &out);
            EXPECT_TRUE(NearMat(out, RefMul(RefOf(a), RefOf(b)), tol));
        }
}

TEST_P(MatrixTest, MultiplyInPlace) {
    const Tolerance tol = Tol(MathSlot_Mat4Multiply);
    const Mat4 a = kMatrices[1], r = kMatrices[3];
    Mat4 m = a;
    EXPECT_EQ(Mat4Multiply(&m, &m, &r), &m);
    EXPECT_TRUE(NearMat(m, RefMul(RefOf(a), RefOf(r)), tol)) << "out = a";
    m = a;
    Mat4Multiply(&m, &r, &m);
    EXPECT_TRUE(NearMat(m, RefMul(RefOf(r), RefOf(a)), tol)) << "out = b";
    m = a;
    Mat4Multiply(&m, &m, &m);
    EXPECT_TRUE(NearMat(m, RefMul(RefOf(a), RefOf(a)), tol)) << "out = a = b";
}

TEST_P(MatrixTest, MultiplyOrderMatters) {
    Mat4 a, b, ab, ba;
    Mat4RotationX(&a, 0.5f);
    Mat4RotationY(&b, 0.5f);
    Mat4Multiply(&ab, &a, &b);
    Mat4Multiply(&ba, &b, &a);
    EXPECT_GT(std::fabs(ab._12 - ba._12), 0.1f);
    EXPECT_GT(std::fabs(ab._21 - ba._21), 0.1f);
}

TEST_P(MatrixTest, MultiplyTransposeIsTheTransposedProduct) {
    const Tolerance tol = Tol(MathSlot_Mat4MultiplyTranspose);
    for (const Mat4& a : kMatrices)
        for (const Mat4& b : kMatrices) {
            Mat4 out;
            EXPECT_EQ(Mat4MultiplyTranspose(&out, &a, &b), &out);
            EXPECT_TRUE(NearMat(out, RefTranspose(RefMul(RefOf(a), RefOf(b))), tol));
        }
    const Mat4 a = kMatrices[0], r = kMatrices[1];
    Mat4 m = a;
    Mat4MultiplyTranspose(&m, &m, &r);
    EXPECT_TRUE(NearMat(m, RefTranspose(RefMul(RefOf(a), RefOf(r))), tol)) << "out = a";
    m = a;
    Mat4MultiplyTranspose(&m, &r, &m);
    EXPECT_TRUE(NearMat(m, RefTranspose(RefMul(RefOf(r), RefOf(a))), tol)) << "out = b";
    m = a;
    Mat4MultiplyTranspose(&m, &m, &m);
    EXPECT_TRUE(NearMat(m, RefTranspose(RefMul(RefOf(a), RefOf(a))), tol)) << "out = a = b";
}

TEST_P(MatrixTest, TransposeExactlyAndInPlace) {
    for (const Mat4& a : kMatrices) {
        Mat4 out, m = a;
        EXPECT_EQ(Mat4Transpose(&out, &a), &out);
        EXPECT_EQ(Mat4Transpose(&m, &m), &m);
        const Ref want = RefTranspose(RefOf(a));
        EXPECT_TRUE(NearMat(out, want, {0, 0}));
        EXPECT_TRUE(NearMat(m, want, {0, 0})) << "in place";
    }
}

TEST_P(MatrixTest, Determinant) {
    const Tolerance tol = Tol(MathSlot_Mat4Determinant);
    const Mat4 twice = Diag(2, 2, 2, 2);
    EXPECT_TRUE(NearRef("2 I", Mat4Determinant(&twice), 16, tol));
    for (const Mat4& a : kMatrices) {
        const double want = RefDet(RefOf(a));
        EXPECT_NEAR(want, EigenOf(RefOf(a)).determinant(), 1e-12);
        EXPECT_TRUE(NearRef("det", Mat4Determinant(&a), want, tol));
    }
    const Mat4 zeroRow = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 9, 1, 2, 3};
    EXPECT_EQ(Mat4Determinant(&zeroRow), 0.0f);
}

TEST_P(MatrixTest, InverseOfInvertibleMatrices) {
    const Tolerance tol = Tol(MathSlot_Mat4Inverse);
    std::vector<Mat4> cases(std::begin(kMatrices), std::end(kMatrices));
    cases.push_back(Diag(2, 4, 0.5f, 1));
    cases.push_back(Diag(2, 3, 4, 1));
    for (const Mat4& a : cases) {
        const Ref want = RefInverse(RefOf(a));
        ASSERT_TRUE(EigenOf(want).isApprox(EigenOf(RefOf(a)).inverse(), 1e-12));
        Mat4 out;
        float det = -1;
        ASSERT_EQ(Mat4Inverse(&out, &det, &a), &out);
        EXPECT_TRUE(NearMat(out, want, tol));
        EXPECT_TRUE(NearRef("determinant", det, RefDet(RefOf(a)), tol));
        // Without the determinant output, in place.
        Mat4 m = a;
        ASSERT_EQ(Mat4Inverse(&m, nullptr, &m), &m);
        EXPECT_TRUE(NearMat(m, want, tol)) << "in place";
    }
    Mat4 out;
    float det = 0;
    const Mat4 d = Diag(2, 4, 0.5f, 1);
    Mat4Inverse(&out, &det, &d);
    EXPECT_TRUE(NearMat(out, RefOf(Diag(0.5f, 0.25f, 2, 1)), tol));
    EXPECT_TRUE(NearRef("determinant", det, 4, tol));
}

// Singular input: NULL, out untouched to the byte. The portable code and the 3DNow! sets
// report the determinant first; SSE and SSE2 leave it untouched as well.
TEST_P(MatrixTest, InverseOfSingularMatricesFails) {
    const struct {
        const char* name;
        Mat4 m;
    } kCases[] = {
        {"zero", Diag(0, 0, 0, 0)},
        {"zero first row", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 9, 2, 1, 3, 1}},
        {"zero last row", {1, 2, 3, 4, 5, 6, 7, 9, 2, 1, 3, 1, 0, 0, 0, 0}},
        {"zero third column", {1, 2, 0, 4, 5, 6, 0, 9, 2, 1, 0, 1, 3, 3, 0, 3}},
    };
    const bool sseInverse = Runs(MathSlot_Mat4Inverse, "SSE");
    for (const auto& c : kCases) {
        Mat4 out;
        FillSentinel(&out);
        float det;
        FillSentinel(&det);
        EXPECT_EQ(Mat4Inverse(&out, &det, &c.m), nullptr) << c.name;
        EXPECT_TRUE(IsSentinel(out)) << c.name;
        if (sseInverse)
            EXPECT_TRUE(IsSentinel(det)) << c.name;
        else
            EXPECT_EQ(det, 0.0f) << c.name;
        FillSentinel(&out);
        EXPECT_EQ(Mat4Inverse(&out, nullptr, &c.m), nullptr) << c.name;
        EXPECT_TRUE(IsSentinel(out)) << c.name;
    }
}

// The portable edges (the AVX2 + FMA set's too): the rounded reciprocal of the determinant
// decides (about 2.9e-39), and results that floats cannot hold fail instead of coming back
// as infinities or NaNs.
// The SIMD sets fail on a zero or NaN determinant and on one whose reciprocal overflows, as
// their own tests check; beyond the float range see InverseBeyondTheFloatRange.
TEST_P(MatrixTest, InversePortableEdges) {
    if (!Runs(MathSlot_Mat4Inverse, "portable") && !Runs(MathSlot_Mat4Inverse, "AVX2 + FMA"))
        GTEST_SKIP() << "edges of the portable code";
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        Mat4 m;
        bool ok;
        double det;
    } kCases[] = {
        {"det 1e-39", Diag(1e-13f, 1e-13f, 1e-13f, 1), false, 1e-39},
        {"det 1e-38", Diag(1e-12f, 1e-13f, 1e-13f, 1), true, 1e-38},
        {"det 1e52, float cofactors would overflow", Diag(1e13f, 1e13f, 1e13f, 1e13f), true, 1e52},
        {"inverse element beyond float range", Diag(1e-39f, 1e20f, 1e20f, 1), false, 1e1},
        {"NaN element", {1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false, nan},
        {"infinite element", Diag(inf, 1, 1, 1), false, inf},
    };
    for (const auto& c : kCases) {
        Mat4 out;
        FillSentinel(&out);
        float det = 0;
        Mat4* got = Mat4Inverse(&out, &det, &c.m);
        if (c.ok) {
            ASSERT_EQ(got, &out) << c.name;
            EXPECT_TRUE(NearMat(out, RefInverse(RefOf(c.m)), {0, 1e-6})) << c.name;
        } else {
            EXPECT_EQ(got, nullptr) << c.name;
            EXPECT_TRUE(IsSentinel(out)) << c.name;
        }
        // The determinant is reported either way, rounded to float.
        if (std::isnan(c.det))
            EXPECT_TRUE(std::isnan(det)) << c.name;
        else
            EXPECT_TRUE(NearRef(c.name, det, float(c.det), {0, 1e-6}));
    }
}

// Beyond the float range. Portable (and AVX2 + FMA): an infinite element fails, and a
// determinant of 1e52, which rounds to infinity, still inverts (its cofactors are kept in
// double). The other SIMD sets
// work in floats and fail both: SSE and SSE2 on a determinant or an inverse element that is
// not finite, the 3DNow! sets (which saturate: infinity reads as the largest float) on a
// saturated determinant or inverse element. Every failure leaves out untouched. SSE and
// SSE2 write no determinant when they fail; the others report it first (3DNow!: saturated).
TEST_P(MatrixTest, InverseBeyondTheFloatRange) {
    const float inf = std::numeric_limits<float>::infinity(), max = FLT_MAX;
    Mat4 offDiagonal = Diag(1, 1, 1, 1);
    offDiagonal._12 = inf;
    const struct {
        const char* name;
        Mat4 m;
        bool portableInverts;
        float det, det3DNow;  // as Mat4Determinant gives it; NaN: not pinned (inf x 0)
    } kCases[] = {
        {"infinite diagonal element", Diag(inf, 1, 1, 1), false, inf, max},
        {"infinite element off the diagonal", offDiagonal, false, NAN, NAN},
        {"det 1e52", Diag(1e13f, 1e13f, 1e13f, 1e13f), true, inf, max},
    };
    const auto saturates = [](MathSlot slot) {
        return std::strncmp(MathSlotImplementation(slot), "3DNow", 5) == 0;
    };
    const bool sse = std::strncmp(MathSlotImplementation(MathSlot_Mat4Inverse), "SSE", 3) == 0;
    const bool threeDNow = saturates(MathSlot_Mat4Inverse);
    const bool portable = !sse && !threeDNow;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const float wantDet = threeDNow ? c.det3DNow : c.det;
        const bool pinned = !std::isnan(c.det);
        if (pinned) {
            EXPECT_EQ(Mat4Determinant(&c.m),
                      saturates(MathSlot_Mat4Determinant) ? c.det3DNow : c.det);
        }
        Mat4 out;
        FillSentinel(&out);
        float det = 0;
        Mat4* got = Mat4Inverse(&out, &det, &c.m);
        if (portable && c.portableInverts) {
            ASSERT_EQ(got, &out);
            EXPECT_EQ(det, wantDet);
            EXPECT_TRUE(NearMat(out, RefInverse(RefOf(c.m)), {0, 0, 0.5}));
            continue;
        }
        EXPECT_EQ(got, nullptr);
        EXPECT_TRUE(IsSentinel(out));
        if (sse) {
            EXPECT_EQ(det, 0.0f);
        } else if (pinned) {
            EXPECT_EQ(det, wantDet);
        }
    }
}

TEST_P(MatrixTest, AxisRotations) {
    const Tolerance tolX = Tol(MathSlot_Mat4RotationX), tolY = Tol(MathSlot_Mat4RotationY),
                    tolZ = Tol(MathSlot_Mat4RotationZ);
    for (float angle : {0.5f, -1.2f, 1.5707964f, 3.0f, -3.1415927f, 6.5f, 10.0f}) {
        Mat4 m;
        EXPECT_EQ(Mat4RotationX(&m, angle), &m);
        EXPECT_TRUE(NearMat(m, RefRotX(angle), tolX)) << "X " << angle;
        EXPECT_EQ(Mat4RotationY(&m, angle), &m);
        EXPECT_TRUE(NearMat(m, RefRotY(angle), tolY)) << "Y " << angle;
        EXPECT_EQ(Mat4RotationZ(&m, angle), &m);
        EXPECT_TRUE(NearMat(m, RefRotZ(angle), tolZ)) << "Z " << angle;
    }
}

TEST_P(MatrixTest, AxisRotationsByZeroAreTheIdentity) {
    Mat4* (*const kOps[])(Mat4*, float) = {Mat4RotationX, Mat4RotationY, Mat4RotationZ};
    for (auto op : kOps) {
        Mat4 m;
        FillSentinel(&m);  // every element is written
        op(&m, 0.0f);
        EXPECT_TRUE(NearMat(m, RefIdentity(), {0, 0}));
    }
}

// A quarter turn moves one axis onto the next: the row vector e x M is row e of M.
TEST_P(MatrixTest, AxisRotationSense) {
    const float q = 1.5707964f;
    Mat4 m;
    Mat4RotationZ(&m, q);  // (1, 0, 0) -> (0, 1, 0)
    EXPECT_NEAR(m._11, 0, 1e-6);
    EXPECT_NEAR(m._12, 1, 1e-6);
    Mat4RotationX(&m, q);  // (0, 1, 0) -> (0, 0, 1)
    EXPECT_NEAR(m._22, 0, 1e-6);
    EXPECT_NEAR(m._23, 1, 1e-6);
    Mat4RotationY(&m, q);  // (0, 0, 1) -> (1, 0, 0)
    EXPECT_NEAR(m._31, 1, 1e-6);
    EXPECT_NEAR(m._33, 0, 1e-6);
}

TEST_P(MatrixTest, ScalingAndTranslation) {
    Mat4 m;
    FillSentinel(&m);
    EXPECT_EQ(Mat4Scaling(&m, 2, -3, 0.5f), &m);
    EXPECT_TRUE(NearMat(m, RefScaling(2, -3, 0.5), {0, 0}));
    FillSentinel(&m);
    EXPECT_EQ(Mat4Translation(&m, 10, 20, -30), &m);
    EXPECT_TRUE(NearMat(m, RefTranslation(10, 20, -30), {0, 0}));
}

TEST_P(MatrixTest, RotationQuat) {
    const Tolerance tol = Tol(MathSlot_Mat4RotationQuat);
    const Quat kCases[] = {
        {0, 0, 0, 1},
        UnitQuat(1, 2, 3, 0.7),
        UnitQuat(0, 1, 1, -1.1),
        UnitQuat(-1, 0.5, 0.25, 3.0),
        {0.5f, -1, 2, 0.25f},  // not of unit length: scales too
        {0, 0, 0, 3},          // zero vector part: the identity whatever w is
    };
    for (const Quat& q : kCases) {
        Mat4 m;
        FillSentinel(&m);
        EXPECT_EQ(Mat4RotationQuat(&m, &q), &m);
        EXPECT_TRUE(NearMat(m, RefQuat(q), tol)) << q.x << " " << q.y << " " << q.z << " " << q.w;
    }
}

TEST_P(MatrixTest, RotationAxis) {
    const Tolerance tol = Tol(MathSlot_Mat4RotationAxis);
    const struct {
        Vec3 axis;
        float angle;
    } kCases[] = {
        {{1, 2, 3}, 0.7f},    {{0, 0, 5}, 1.1f}, {{-2, 0.5f, 0.25f}, -2.5f},
        {{0.6f, 0.8f, 0}, 3}, {{1, 1, 1}, 0},    {{0, -7, 0}, 1.5707964f},
    };
    for (const auto& c : kCases) {
        Mat4 m;
        Vec3 axis = c.axis;
        EXPECT_EQ(Mat4RotationAxis(&m, &axis, c.angle), &m);
        EXPECT_TRUE(NearMat(m, RefAxis(c.axis, c.angle), tol))
            << c.axis.x << " " << c.axis.y << " " << c.axis.z << " " << c.angle;
        EXPECT_EQ(std::memcmp(&axis, &c.axis, sizeof axis), 0) << "the caller's axis changed";
        // The fourth row and column are the identity's, zeros +0 whatever the signs of the
        // axis and the sine.
        const float* e = &m._11;
        for (int i : {3, 7, 11, 12, 13, 14})
            EXPECT_TRUE(e[i] == 0 && !std::signbit(e[i])) << "element " << i << " of " << c.angle;
        EXPECT_EQ(m._44, 1.0f);
    }
    // About (0, 0, 5) as about Z.
    Mat4 m, z;
    const Vec3 axis = {0, 0, 5};
    Mat4RotationAxis(&m, &axis, 0.9f);
    EXPECT_TRUE(NearMat(m, RefOf(*Mat4RotationZ(&z, 0.9f)), tol));
    // A zero axis leaves cos(angle) on the diagonal: a uniform scaling.
    const Vec3 zero = {0, 0, 0};
    Mat4RotationAxis(&m, &zero, 0.9f);
    const double c = std::cos(0.9f);
    EXPECT_TRUE(NearMat(m, RefScaling(c, c, c), tol));
}

TEST_P(MatrixTest, RotationYawPitchRollAppliesRollPitchYaw) {
    const Tolerance tol = Tol(MathSlot_Mat4RotationYawPitchRoll);
    const float kAngles[][3] = {{0, 0, 0}, {0.3f, -0.7f, 1.1f}, {2, 0.5f, -1}, {-3, 1.5f, 0.25f}};
    for (const auto& a : kAngles) {
        Mat4 m;
        EXPECT_EQ(Mat4RotationYawPitchRoll(&m, a[0], a[1], a[2]), &m);
        const Ref want = RefMul(RefMul(RefRotZ(a[2]), RefRotX(a[1])), RefRotY(a[0]));
        EXPECT_TRUE(NearMat(m, want, tol)) << a[0] << " " << a[1] << " " << a[2];
    }
    // Not the other order.
    Mat4 m;
    Mat4RotationYawPitchRoll(&m, 0.3f, -0.7f, 1.1f);
    EXPECT_FALSE(
        NearMat(m, RefMul(RefMul(RefRotY(0.3f), RefRotX(-0.7f)), RefRotZ(1.1f)), {1e-3, 0}));
}

// Every combination of present and absent arguments against the composition written out.
// The rotation and translation steps shared by both composite builders: m x T(-rc) R T(rc)
// (or m x R without a centre), then x T(t); absent arguments skip their step.
Ref RefRotateThenTranslate(Ref m, const Vec3* rc, const Quat* r, const Vec3* t) {
    if (r) {
        Ref R = RefQuat(*r);
        if (rc)
            R = RefMul(RefMul(RefTranslation(-rc->x, -rc->y, -rc->z), R),
                       RefTranslation(rc->x, rc->y, rc->z));
        m = RefMul(m, R);
    }
    if (t) m = RefMul(m, RefTranslation(t->x, t->y, t->z));
    return m;
}

TEST_P(MatrixTest, TransformationEveryCombination) {
    const Tolerance tol = Tol(MathSlot_Mat4Transformation);
    const Vec3 sc = {1, -2, 0.5f}, s = {2, 0.5f, 3}, rc = {-1, 0.5f, 2}, t = {4, 5, -6};
    const Quat sr = UnitQuat(1, 2, 3, 0.7), r = UnitQuat(0, 1, 1, -1.1);
    for (int mask = 0; mask < 64; ++mask) {
        const Vec3* pSc = mask & 1 ? &sc : nullptr;
        const Quat* pSr = mask & 2 ? &sr : nullptr;
        const Vec3* pS = mask & 4 ? &s : nullptr;
        const Vec3* pRc = mask & 8 ? &rc : nullptr;
        const Quat* pR = mask & 16 ? &r : nullptr;
        const Vec3* pT = mask & 32 ? &t : nullptr;

        Ref want = RefIdentity();
        if (pS) {
            const Ref S = RefScaling(s.x, s.y, s.z);
            if (pSr) {
                const Ref Rs = RefQuat(sr);
                want = RefMul(RefMul(RefTranspose(Rs), S), Rs);
                if (pSc)
                    want = RefMul(RefMul(RefTranslation(-sc.x, -sc.y, -sc.z), want),
                                  RefTranslation(sc.x, sc.y, sc.z));
            } else {
                want = S;  // the centre counts only with a scaling rotation
            }
        }
        want = RefRotateThenTranslate(want, pRc, pR, pT);

        Mat4 m;
        FillSentinel(&m);
        EXPECT_EQ(Mat4Transformation(&m, pSc, pSr, pS, pRc, pR, pT), &m);
        EXPECT_TRUE(NearMat(m, want, tol)) << "argument mask " << mask;
    }
}

TEST_P(MatrixTest, TransformationScalingCentreNeedsAScalingRotation) {
    const Vec3 s = {2, 3, 4}, sc = {1, 1, 1};
    Mat4 m;
    Mat4Transformation(&m, &sc, nullptr, &s, nullptr, nullptr, nullptr);
    EXPECT_TRUE(NearMat(m, RefScaling(2, 3, 4), {0, 0}));
    Mat4Transformation(&m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(NearMat(m, RefIdentity(), {0, 0}));
}

TEST_P(MatrixTest, AffineTransformationEveryCombination) {
    const Tolerance tol = Tol(MathSlot_Mat4AffineTransformation);
    const Vec3 rc = {-1, 0.5f, 2}, t = {4, 5, -6};
    const Quat r = UnitQuat(1, -1, 2, 0.9);
    for (int mask = 0; mask < 8; ++mask) {
        const Vec3* pRc = mask & 1 ? &rc : nullptr;
        const Quat* pR = mask & 2 ? &r : nullptr;
        const Vec3* pT = mask & 4 ? &t : nullptr;
        Ref want = RefScaling(1.5, 1.5, 1.5);
        want = RefRotateThenTranslate(want, pRc, pR, pT);
        Mat4 m;
        FillSentinel(&m);
        EXPECT_EQ(Mat4AffineTransformation(&m, 1.5f, pRc, pR, pT), &m);
        EXPECT_TRUE(NearMat(m, want, tol)) << "argument mask " << mask;
    }
    Mat4 m;
    Mat4AffineTransformation(&m, 2, nullptr, nullptr, nullptr);
    EXPECT_TRUE(NearMat(m, RefScaling(2, 2, 2), {0, 0}));
}

TEST_P(MatrixTest, Shadow) {
    const Tolerance tol = Tol(MathSlot_Mat4Shadow);
    const struct {
        Vec4 light;
        Plane plane;
    } kCases[] = {
        {{0, 10, 0, 1}, {0, 1, 0, 0}},   // point light above the floor
        {{0, -1, 0, 0}, {0, 1, 0, 0}},   // sunlight straight down
        {{3, 8, -2, 1}, {1, 2, 2, -3}},  // plane to be normalised
        {{0.5f, -1, 0.25f, 0}, {0, 0, 4, 8}},
        {{1, 2, 3, 1}, {0, 0, 0, 3}},  // zero normal: the zero matrix
    };
    for (const auto& c : kCases) {
        Mat4 m;
        const Plane plane = c.plane;
        EXPECT_EQ(Mat4Shadow(&m, &c.light, &plane), &m);
        EXPECT_TRUE(NearMat(m, RefShadow(c.light, c.plane), tol))
            << c.plane.a << " " << c.plane.b << " " << c.plane.c << " " << c.plane.d;
        EXPECT_EQ(std::memcmp(&plane, &c.plane, sizeof plane), 0);
    }
    // Spelled out: 10 on the diagonal but _22 = 0, _24 = -1; straight down diag(-1, 0, -1, -1).
    Mat4 m;
    Mat4Shadow(&m, &kCases[0].light, &kCases[0].plane);
    EXPECT_TRUE(NearMat(m, {10, 0, 0, 0, 0, 0, 0, -1, 0, 0, 10, 0, 0, 0, 0, 10}, tol));
    Mat4Shadow(&m, &kCases[1].light, &kCases[1].plane);
    Ref down = RefIdentity();
    down[0] = -1, down[5] = 0, down[10] = -1, down[15] = -1;
    EXPECT_TRUE(NearMat(m, down, tol));
}

TEST_P(MatrixTest, Reflect) {
    const Tolerance tol = Tol(MathSlot_Mat4Reflect);
    const Plane kCases[] = {{0, 2, 0, -6}, {1, 2, 2, -3}, {-0.5f, 0.25f, 1, 4}, {0, 0, 1, 0}};
    for (const Plane& p : kCases) {
        Mat4 m;
        const Plane plane = p;
        EXPECT_EQ(Mat4Reflect(&m, &plane), &m);
        EXPECT_TRUE(NearMat(m, RefReflect(p), tol))
            << p.a << " " << p.b << " " << p.c << " " << p.d;
    }
    // The plane y = 3 given unnormalised: diag(1, -1, 1, 1) with _42 = 6.
    Mat4 m;
    Mat4Reflect(&m, &kCases[0]);
    Ref want = RefScaling(1, -1, 1);
    want[13] = 6;
    EXPECT_TRUE(NearMat(m, want, tol));
    // Reflecting twice gives back the identity.
    Mat4 twice;
    Mat4Reflect(&m, &kCases[1]);
    Mat4Multiply(&twice, &m, &m);
    EXPECT_TRUE(NearMat(twice, RefIdentity(), {0, 0, 4 * tol.ulps}));
}

// A zero normal: the portable code works with the zero plane and gives the identity; the
// SSE sets' own Reflect has no guard there.
TEST_P(MatrixTest, ReflectInAZeroNormalIsTheIdentity) {
    if (!Runs(MathSlot_Mat4Reflect, "portable") && !Runs(MathSlot_Mat4Reflect, "3DNow!") &&
        !Runs(MathSlot_Mat4Reflect, "AVX2 + FMA"))
        GTEST_SKIP() << "no zero guard in this set";
    const Plane p = {0, 0, 0, 3};
    Mat4 m;
    Mat4Reflect(&m, &p);
    EXPECT_TRUE(NearMat(m, RefIdentity(), {0, 0}));
}

}  // namespace
