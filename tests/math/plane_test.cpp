// Plane operations under every implementation set, against double-precision references
// written here.
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "expectations.h"
#include "math_test_support.h"

namespace {

// A reference plane (a, b, c, d) or point (x, y, z, unused) in double.
constexpr double kNaN = NAN;

R4 RefNormalize(const Plane& p) {
    const double n = std::sqrt(double(p.a) * p.a + double(p.b) * p.b + double(p.c) * p.c);
    return {p.a / n, p.b / n, p.c / n, p.d / n};
}
R4 RefFromPointNormal(const Vec3& q, const Vec3& n) {
    return {n.x, n.y, n.z, -(double(q.x) * n.x + double(q.y) * n.y + double(q.z) * n.z)};
}
R4 RefFromPoints(const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    const double u[3] = {double(p2.x) - p1.x, double(p2.y) - p1.y, double(p2.z) - p1.z};
    const double v[3] = {double(p3.x) - p1.x, double(p3.y) - p1.y, double(p3.z) - p1.z};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& c : n) c /= len;
    return {n[0], n[1], n[2], -(n[0] * p1.x + n[1] * p1.y + n[2] * p1.z)};
}
R4 RefTransform(const Plane& p, const Mat4& m) {
    const float* e = &m._11;
    R4 r;
    for (int c = 0; c < 4; ++c)
        r[c] = double(p.a) * e[c] + double(p.b) * e[4 + c] + double(p.c) * e[8 + c] +
               double(p.d) * e[12 + c];
    return r;
}
// The point where the line through v1 and v2 meets p.
R4 RefIntersect(const Plane& p, const Vec3& v1, const Vec3& v2) {
    const double e1 = double(p.a) * v1.x + double(p.b) * v1.y + double(p.c) * v1.z;
    const double e2 = double(p.a) * v2.x + double(p.b) * v2.y + double(p.c) * v2.z;
    const double t = (e1 + p.d) / (e1 - e2);
    return {v1.x + t * (double(v2.x) - v1.x), v1.y + t * (double(v2.y) - v1.y),
            v1.z + t * (double(v2.z) - v1.z), 0};
}

// The magnitude of the terms of the intersection v1 + t (v2 - v1), t = e1 / (e1 - e2): those
// of each component's sum, and those of t's numerator and denominator over the denominator.
double IntersectTerms(const Plane& p, const Vec3& v1, const Vec3& v2) {
    const double a[3] = {v1.x, v1.y, v1.z}, b[3] = {v2.x, v2.y, v2.z}, n[3] = {p.a, p.b, p.c};
    double na = 0, nb = 0, e1 = p.d, e2 = 0;
    for (int i = 0; i < 3; ++i) {
        na += std::fabs(n[i] * a[i]), nb += std::fabs(n[i] * b[i]);
        e1 += n[i] * a[i], e2 += n[i] * b[i];
    }
    const double den = std::fabs(e1 - e2 + p.d), t = std::fabs(e1 / (e1 - e2 + p.d));
    double terms = 0;
    for (int i = 0; i < 3; ++i)
        terms = std::max(terms,
                         std::fabs(a[i]) + t * (std::fabs(a[i]) + std::fabs(b[i])) +
                             std::fabs(b[i] - a[i]) * (na + std::fabs(p.d) + t * (na + nb)) / den);
    return terms;
}

// Checks a returned pointer and n components against the expectation; `before` is what
// the output held before the call (for Null); terms as MeetsValue.
template <typename T>
::testing::AssertionResult Meets(const T* returned, const T& out, const T& before, int n,
                                 const Expect& e, MathSlot slot, MathSet set, double terms = 0) {
    const Want& w = Pick(e, slot);
    const float* got = reinterpret_cast<const float*>(&out);
    if (w.kind == Kind::Null || (w.kind == Kind::NullOrReturned && returned == nullptr)) {
        if (returned != nullptr) return ::testing::AssertionFailure() << "expected NULL";
        if (std::memcmp(&out, &before, sizeof(T)) != 0)
            return ::testing::AssertionFailure() << "output written on failure";
        return ::testing::AssertionSuccess();
    }
    if (returned != &out) return ::testing::AssertionFailure() << "output pointer not returned";
    return MeetsValue(got, n, w, slot, set, terms);
}

class PlaneTest : public MathSetTest {};

// ---- Normalise and transform: plane in, plane out (out may be p) ----------------------

struct PlaneCase {
    const char* name;
    MathSlot slot;
    Plane p;
    Mat4 m;  // PlaneTransform
    Expect expect;
};

const Mat4 kIdentityM = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const Mat4 kLift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1};  // _43 = 3
const Mat4 kGeneralM = {0.5f, -1, 2, 0.25f, 3, 0.5f, -0.75f, 1, -2, 1.5f, 1, -0.5f, 4, -3, 2, 1};
const Plane kGeneral = {1, 2, 3, 4}, kPlaneG = {0.3f, -0.6f, 0.7f, 2.5f};

PlaneCase Normalize(const char* name, Plane p, Expect e) {
    return {name, MathSlot_PlaneNormalize, p, {}, e};
}
PlaneCase Transform(const char* name, Plane p, const Mat4& m, Expect e) {
    return {name, MathSlot_PlaneTransform, p, m, e};
}

const PlaneCase kPlanes[] = {
    Normalize("NormalizeScalesD", {0, 0, 2, -10}, E(Near({0, 0, 1, -5}))),
    Normalize("NormalizeGeneral", kGeneral, E(Near(RefNormalize(kGeneral)))),
    // L rounds to exactly 1: returned unchanged by portable code.
    Normalize("NormalizeUnit", {0.6f, 0.8f, 0, 7}, E(Exact({0.6f, 0.8f, 0, 7}))),
    Normalize("NormalizeZeroNormal", {0, 0, 0, 3}, E(Exact({0, 0, 0, 0}))),
    Normalize("NormalizeBelowSmallest", {1e-20f, 0, 0, 5}, E(Exact({0, 0, 0, 0}))),
    // Squared length 1e-16: normalised here, but below the SSE set's 2^-46 threshold.
    Normalize("NormalizeSmall", {1e-8f, 0, 0, 1},
              E(Near({1, 0, 0, 1 / double(1e-8f)}), kSSE, Exact({0, 0, 0, 0}))),
    Transform("TransformIdentity", kGeneral, kIdentityM, E(Exact({1, 2, 3, 4}))),
    Transform("TransformUsesRowsNotInverse", {0, 0, 1, -5}, kLift, E(Near({0, 0, -14, -5}))),
    Transform("TransformGeneral", kPlaneG, kGeneralM, E(Near(RefTransform(kPlaneG, kGeneralM)))),
};

TEST_P(PlaneTest, PlaneToPlane) {
    for (const PlaneCase& c : kPlanes) {
        SCOPED_TRACE(c.name);
        auto call = [&](Plane* out, const Plane* p) {
            return c.slot == MathSlot_PlaneNormalize ? PlaneNormalize(out, p)
                                                     : PlaneTransform(out, p, &c.m);
        };
        Plane out, before;
        FillSentinel(&out);
        before = out;
        EXPECT_TRUE(Meets(call(&out, &c.p), out, before, 4, c.expect, c.slot, Set()));
        Plane alias = c.p;
        EXPECT_EQ(call(&alias, &alias), &alias);
        EXPECT_EQ(std::memcmp(&alias, &out, sizeof out), 0) << "output is p";
    }
}

// ---- From a point and a normal, from three points --------------------------------------

struct BuildCase {
    const char* name;
    MathSlot slot;
    Vec3 v[3];  // PlaneFromPointNormal: point, normal; PlaneFromPoints: v1, v2, v3
    Expect expect;
};

const Vec3 kP1 = {1, -2, 0.5f}, kP2 = {3, 0.25f, -1}, kP3 = {-0.5f, 2, 4};

BuildCase PointNormal(const char* name, Vec3 point, Vec3 normal, Expect e) {
    return {name, MathSlot_PlaneFromPointNormal, {point, normal}, e};
}
BuildCase Points(const char* name, Vec3 v1, Vec3 v2, Vec3 v3, Expect e) {
    return {name, MathSlot_PlaneFromPoints, {v1, v2, v3}, e};
}

const BuildCase kBuild[] = {
    PointNormal("PointNormalNotNormalised", {0, 0, 5}, {0, 0, 2}, E(Exact({0, 0, 2, -10}))),
    PointNormal("PointNormalGeneral", kP1, kP2, E(Near(RefFromPointNormal(kP1, kP2)))),
    Points("PointsFlat", {0, 0, 5}, {1, 0, 5}, {0, 1, 5}, E(Near({0, 0, 1, -5}))),
    Points("PointsGeneral", kP1, kP2, kP3, E(Near(RefFromPoints(kP1, kP2, kP3)))),
    Points("PointsReversedFlipsNormal", kP1, kP3, kP2, E(Near(RefFromPoints(kP1, kP3, kP2)))),
    // Degenerate: a zero plane from portable code; the SSE set has no zero guard.
    Points("PointsCollinear", {1, 1, 1}, {2, 2, 2}, {-3, -3, -3},
           E(Exact({0, 0, 0, 0}), kSSE, kNonFinite)),
    Points("PointsCoincident", kP1, kP1, kP1, E(Exact({0, 0, 0, 0}), kSSE, kNonFinite)),
};

TEST_P(PlaneTest, Build) {
    for (const BuildCase& c : kBuild) {
        SCOPED_TRACE(c.name);
        Plane out, before;
        FillSentinel(&out);
        before = out;
        Plane* r = c.slot == MathSlot_PlaneFromPointNormal
                       ? PlaneFromPointNormal(&out, &c.v[0], &c.v[1])
                       : PlaneFromPoints(&out, &c.v[0], &c.v[1], &c.v[2]);
        EXPECT_TRUE(Meets(r, out, before, 4, c.expect, c.slot, Set()));
    }
}

// ---- Line intersection: NULL with out untouched on failure, out may be v1 or v2 ---------

struct LineCase {
    const char* name;
    Plane p;
    Vec3 v1, v2;
    Expect expect;
};

const Plane kXY = {0, 0, 1, 0};
const Plane kZ5 = {0, 0, 1, -5};
const Plane kOblique = {1, 2, 3, -4};
const Vec3 kA = {1, 1, 1}, kB = {-2, 0.5f, 3};

LineCase Line(const char* name, Plane p, Vec3 v1, Vec3 v2, Expect e) {
    return {name, p, v1, v2, e};
}

const LineCase kLines[] = {
    Line("Crossing", kXY, {0, 0, 1}, {0, 0, -1}, E(Exact({0, 0, 0}))),
    Line("BeyondV2", kXY, {0, 0, 2}, {0, 0, 1}, E(Exact({0, 0, 0}))),
    Line("Oblique", kOblique, kA, kB, E(Near(RefIntersect(kOblique, kA, kB)))),
    Line("LiesInPlane", kXY, {0, 0, 0}, {1, 0, 0}, E(kNull)),
    Line("Parallel", kXY, {0, 0, 3}, {1, 2, 3}, E(kNull)),
    Line("SamePoint", kOblique, kA, kA, E(kNull)),
    Line("ZeroNormal", {0, 0, 0, 1}, kA, kB, E(kNull)),
    // t = 5e38 overflows. The SIMD sets need not test t (nor the point, below).
    Line("ParameterOverflows", kZ5, {3, 4, 0}, {3, 4, 1e-38f},
         E(kNull, kSSE | k3DNow, kNullOrReturned)),
    Line("NaNPlane", {0, 0, 1, kNaN}, kA, kB, E(kNull, kSSE | k3DNow, kNullOrReturned)),
    // t = 5e7 is finite, but x = 5e39 is not a float: no point, so no success either.
    Line("PointOverflows", kZ5, {0, 0, 0}, {1e32f, 0, 1e-7f},
         E(kNull, kSSE | k3DNow, kNullOrReturned)),
};

TEST_P(PlaneTest, IntersectLine) {
    const MathSlot slot = MathSlot_PlaneIntersectLine;
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        Vec3 out, before;
        FillSentinel(&out);
        before = out;
        const Vec3* r = PlaneIntersectLine(&out, &c.p, &c.v1, &c.v2);
        const double terms = IntersectTerms(c.p, c.v1, c.v2);
        EXPECT_TRUE(Meets(r, out, before, 3, c.expect, slot, Set(), terms));
        // Output as v1, then as v2: the same result, or (on failure) the input untouched.
        for (int i = 0; i < 2; ++i) {
            Vec3 v[2] = {c.v1, c.v2};
            const Vec3 held = v[i];
            const Vec3* ra = PlaneIntersectLine(&v[i], &c.p, &v[0], &v[1]);
            if (r == nullptr) {
                EXPECT_EQ(ra, nullptr) << "output is v" << i + 1;
                EXPECT_EQ(std::memcmp(&v[i], &held, sizeof held), 0) << "output is v" << i + 1;
            } else {
                EXPECT_EQ(ra, &v[i]) << "output is v" << i + 1;
                EXPECT_EQ(std::memcmp(&v[i], &out, sizeof out), 0) << "output is v" << i + 1;
            }
        }
    }
}

INSTANTIATE_MATH_SETS(PlaneTest);

}  // namespace
