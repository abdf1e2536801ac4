// The AVX2 + FMA set against the portable code on the inputs where the portable code takes
// a shortcut or fails (same bits there, the stated accuracy elsewhere), its sine and
// cosine over a sweep of angles, and its Vec2 and Vec3 arguments against unmapped pages.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "guarded_page.h"
#include "math/impl.h"
#include "math_test_support.h"

namespace {

class Avx2SetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!MathSetRunsHere(MathSet::AVX2FMA))
            GTEST_SKIP() << "the AVX2 + FMA set needs AVX, AVX2, FMA and the operating "
                            "system's YMM state, which this machine lacks";
        MathUseSetForTest(MathSet::AVX2FMA);
    }
    void TearDown() override { SelectMathImplementations(0); }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A four-float operation run by both sets: out (four floats, sentinel-filled) from the
// case's four input floats; returns whether out was returned.
using Run4 = std::function<bool(float* out, const float* in, bool avx2)>;

struct EdgeCase {
    const char* name;
    float in[4];
};

struct EdgeOp {
    const char* name;
    MathSlot slot;
    int n;  // output floats compared
    Run4 run;
    bool shortcuts = true;  // the portable code copies the input or gives zeros at edges
    // Elsewhere the two sets may differ by both tolerances (the portable result is off by
    // its own), not only by this set's.
    bool bothTolerances = false;
};

template <typename T>
T As(const float* f) {
    T t;
    std::memcpy(&t, f, sizeof t);
    return t;
}

// Each operation under the two sets, on vectors of 2, 3 or 4 components taken from the case.
const EdgeOp kEdgeOps[] = {
    {"Vec2Normalize", MathSlot_Vec2Normalize, 2,
     [](float* o, const float* in, bool a) {
         Vec2 v = As<Vec2>(in);
         auto* f = a ? Vec2Normalize_AVX2FMA : Vec2Normalize_Portable;
         return f(reinterpret_cast<Vec2*>(o), &v) == reinterpret_cast<Vec2*>(o);
     }},
    {"Vec3Normalize", MathSlot_Vec3Normalize, 3,
     [](float* o, const float* in, bool a) {
         Vec3 v = As<Vec3>(in);
         auto* f = a ? Vec3Normalize_AVX2FMA : Vec3Normalize_Portable;
         return f(reinterpret_cast<Vec3*>(o), &v) == reinterpret_cast<Vec3*>(o);
     }},
    {"Vec4Normalize", MathSlot_Vec4Normalize, 4,
     [](float* o, const float* in, bool a) {
         Vec4 v = As<Vec4>(in);
         auto* f = a ? Vec4Normalize_AVX2FMA : Vec4Normalize_Portable;
         return f(reinterpret_cast<Vec4*>(o), &v) == reinterpret_cast<Vec4*>(o);
     }},
    {"QuatNormalize", MathSlot_QuatNormalize, 4,
     [](float* o, const float* in, bool a) {
         Quat q = As<Quat>(in);
         auto* f = a ? QuatNormalize_AVX2FMA : QuatNormalize_Portable;
         return f(reinterpret_cast<Quat*>(o), &q) == reinterpret_cast<Quat*>(o);
     }},
    {"QuatInverse", MathSlot_QuatInverse, 4,
     [](float* o, const float* in, bool a) {
         Quat q = As<Quat>(in);
         auto* f = a ? QuatInverse_AVX2FMA : QuatInverse_Portable;
         return f(reinterpret_cast<Quat*>(o), &q) == reinterpret_cast<Quat*>(o);
     }},
    {"PlaneNormalize", MathSlot_PlaneNormalize, 4,
     [](float* o, const float* in, bool a) {
         Plane p = As<Plane>(in);
         auto* f = a ? PlaneNormalize_AVX2FMA : PlaneNormalize_Portable;
         return f(reinterpret_cast<Plane*>(o), &p) == reinterpret_cast<Plane*>(o);
     }},
    // The case's components as the fourth column of a translation: w = x v.x + y v.y + ...
    {"Vec3TransformCoord", MathSlot_Vec3TransformCoord, 3,
     [](float* o, const float* in, bool a) {
         const Vec3 v = {1.5f, -2.0f, 0.25f};
         Mat4 m = {1, 0, 0, in[0], 0, 1, 0, in[1], 0, 0, 1, in[2], 7, 8, 9, in[3]};
         auto* f = a ? Vec3TransformCoord_AVX2FMA : Vec3TransformCoord_Portable;
         return f(reinterpret_cast<Vec3*>(o), &v, &m) == reinterpret_cast<Vec3*>(o);
     },
     false},
    // Slerp from the case's quaternion to (0, 0, 0, 1) a third of the way.
    {"QuatSlerp", MathSlot_QuatSlerp, 4,
     [](float* o, const float* in, bool a) {
         const Quat q1 = As<Quat>(in), q2 = {0, 0, 0, 1};
         auto* f = a ? QuatSlerp_AVX2FMA : QuatSlerp_Portable;
         return f(reinterpret_cast<Quat*>(o), &q1, &q2, 1.0f / 3) == reinterpret_cast<Quat*>(o);
     },
     false},
    // The case as a plane, transformed by a matrix with exact small entries.
    {"PlaneTransform", MathSlot_PlaneTransform, 4,
     [](float* o, const float* in, bool a) {
         const Plane p = As<Plane>(in);
         const Mat4 m = {2, 0, 0, 0, 0, 0.5f, 0, 1, 0, 0, 1, 0, 3, -1, 0, 1};
         auto* f = a ? PlaneTransform_AVX2FMA : PlaneTransform_Portable;
         return f(reinterpret_cast<Plane*>(o), &p, &m) == reinterpret_cast<Plane*>(o);
     },
     false, true},
    // The case's first three components as the normal, through the point (1, -2, 0.5).
    {"PlaneFromPointNormal", MathSlot_PlaneFromPointNormal, 4,
     [](float* o, const float* in, bool a) {
         const Vec3 point = {1, -2, 0.5f}, normal = As<Vec3>(in);
         auto* f = a ? PlaneFromPointNormal_AVX2FMA : PlaneFromPointNormal_Portable;
         return f(reinterpret_cast<Plane*>(o), &point, &normal) == reinterpret_cast<Plane*>(o);
     },
     false, true},
    // Through 0, (0, 0, 1) and (y, -x, 0): the normal is (x, y, 0) before it is normalised,
    // so the case's squared length meets the copy and zero guards.
    {"PlaneFromPoints", MathSlot_PlaneFromPoints, 4,
     [](float* o, const float* in, bool a) {
         const Vec3 v1 = {0, 0, 0}, v2 = {0, 0, 1}, v3 = {in[1], -in[0], 0};
         auto* f = a ? PlaneFromPoints_AVX2FMA : PlaneFromPoints_Portable;
         return f(reinterpret_cast<Plane*>(o), &v1, &v2, &v3) == reinterpret_cast<Plane*>(o);
     },
     true, true},
    // The case as a plane, cut by the line through (1, 2, 3) and (-1, 0.5, -2): null where
    // the normal is zero or the line parallel, or the point beyond the float range.
    {"PlaneIntersectLine", MathSlot_PlaneIntersectLine, 3,
     [](float* o, const float* in, bool a) {
         const Plane p = As<Plane>(in);
         const Vec3 v1 = {1, 2, 3}, v2 = {-1, 0.5f, -2};
         auto* f = a ? PlaneIntersectLine_AVX2FMA : PlaneIntersectLine_Portable;
         return f(reinterpret_cast<Vec3*>(o), &p, &v1, &v2) == reinterpret_cast<Vec3*>(o);
     },
     true, true},
    // Through a projection of the same form, to a viewport.
    {"Vec3Project", MathSlot_Vec3Project, 3,
     [](float* o, const float* in, bool a) {
         const Vec3 v = {1.5f, -2.0f, 0.25f};
         const Mat4 m = {1, 0, 0, in[0], 0, 1, 0, in[1], 0, 0, 1, in[2], 7, 8, 9, in[3]};
         const D3DVIEWPORT8 viewport = {10, 20, 800, 600, 0, 1};
         auto* f = a ? Vec3Project_AVX2FMA : Vec3Project_Portable;
         return f(reinterpret_cast<Vec3*>(o), &v, &viewport, &m, nullptr, nullptr) ==
                reinterpret_cast<Vec3*>(o);
     },
     false},
    // The case's components as the first column of the projection, whose determinant is
    // then the first component: zero, subnormal, infinite or NaN fail with NaNs.
    {"Vec3Unproject", MathSlot_Vec3Unproject, 3,
     [](float* o, const float* in, bool a) {
         const Vec3 v = {300, 200, 0.5f};
         const Mat4 m = {in[0], 0, 0, 0, in[1], 1, 0, 0, in[2], 0, 1, 0, in[3], 0, 0, 1};
         const D3DVIEWPORT8 viewport = {10, 20, 800, 600, 0, 1};
         auto* f = a ? Vec3Unproject_AVX2FMA : Vec3Unproject_Portable;
         return f(reinterpret_cast<Vec3*>(o), &v, &viewport, &m, nullptr, nullptr) ==
                reinterpret_cast<Vec3*>(o);
     },
     false},
    {"QuatRotationAxis", MathSlot_QuatRotationAxis, 4,
     [](float* o, const float* in, bool a) {
         const Vec3 axis = As<Vec3>(in);
         auto* f = a ? QuatRotationAxis_AVX2FMA : QuatRotationAxis_Portable;
         return f(reinterpret_cast<Quat*>(o), &axis, in[3]) == reinterpret_cast<Quat*>(o);
     },
     false},
    // The quaternion operations in double lanes: the copies of QuatLn (w >= 1, NaN, w = -1)
    // and QuatExp (an angle at most 2^-23), QuatBarycentric's f + g within 2^-23 of 0, the
    // portable branch of QuatRotationMatrix (trace not positive, or NaN), and the control
    // points of a segment whose neighbours repeat its start (all logarithms 0: a = q1).
    {"QuatLn", MathSlot_QuatLn, 4,
     [](float* o, const float* in, bool a) {
         Quat q = As<Quat>(in);
         auto* f = a ? QuatLn_AVX2FMA : QuatLn_Portable;
         return f(reinterpret_cast<Quat*>(o), &q) == reinterpret_cast<Quat*>(o);
     },
     true, true},
    {"QuatExp", MathSlot_QuatExp, 3,
     [](float* o, const float* in, bool a) {
         Quat q = As<Quat>(in);
         auto* f = a ? QuatExp_AVX2FMA : QuatExp_Portable;
         Quat r;
         const bool returned = f(&r, &q) == &r;
         std::memcpy(o, &r, 3 * sizeof(float));
         return returned;
     },
     true, true},
    {"QuatToAxisAngle", MathSlot_QuatToAxisAngle, 4,
     [](float* o, const float* in, bool a) {
         const Quat q = As<Quat>(in);
         auto* f = a ? QuatToAxisAngle_AVX2FMA : QuatToAxisAngle_Portable;
         Vec3 axis;
         f(&q, &axis, &o[3]);
         std::memcpy(o, &axis, sizeof axis);
         return true;
     },
     false},
    {"QuatBarycentric", MathSlot_QuatBarycentric, 4,
     [](float* o, const float* in, bool a) {
         const Quat q1 = As<Quat>(in), q2 = {0, 0, 0, 1}, q3 = {0, 1, 0, 0};
         auto* f = a ? QuatBarycentric_AVX2FMA : QuatBarycentric_Portable;
         return f(reinterpret_cast<Quat*>(o), &q1, &q2, &q3, 1e-7f, 0.0f) ==
                reinterpret_cast<Quat*>(o);
     },
     true, true},
    {"QuatRotationMatrix", MathSlot_QuatRotationMatrix, 4,
     [](float* o, const float* in, bool a) {
         const Mat4 m = {in[0], in[3], 0, 0, -in[3], in[1], 0, 0, 0, 0, in[2], 0, 0, 0, 0, 1};
         auto* f = a ? QuatRotationMatrix_AVX2FMA : QuatRotationMatrix_Portable;
         return f(reinterpret_cast<Quat*>(o), &m) == reinterpret_cast<Quat*>(o);
     },
     false},
    {"QuatSquadSetup", MathSlot_QuatSquadSetup, 4,
     [](float* o, const float* in, bool a) {
         const Quat q1 = As<Quat>(in), q2 = {-q1.x, -q1.y, -q1.z, -q1.w};
         auto* f = a ? QuatSquadSetup_AVX2FMA : QuatSquadSetup_Portable;
         Quat b, c;
         f(reinterpret_cast<Quat*>(o), &b, &c, &q1, &q1, &q2, &q1);
         return true;
     },
     true, true},
};

const EdgeCase kEdgeCases[] = {
    {"ordinary", {3, -4, 12, 0.5f}},
    {"zero", {0, 0, 0, 0}},
    {"negative zeros", {-0.0f, -0.0f, -0.0f, -0.0f}},
    // Squared length within 2^-23 of 1 (the copy shortcut) and just outside it.
    {"unit length kept", {0.6f, 0.8000001f, 0, 0}},
    {"unit quaternion", {0.5f, 0.5f, 0.5f, 0.5f}},
    {"just beyond the unit window", {1.0000002f, 0, 0, 0}},
    {"just below the unit window", {0.9999999f, 0, 0, 0}},
    {"tiny", {1e-20f, 0, 0, 0}},
    {"subnormal", {1e-39f, 0, 0, 0}},
    {"at the smallest normal", {1.0842022e-19f, 0, 0, 0}},
    {"below the inverse cutoff", {2e-10f, 0, 0, 1e-10f}},
    {"small but normal", {1e-19f, 1e-19f, 0, 0}},
    {"huge", {2e19f, 0, 0, 0}},
    {"infinite", {kInf, 1, 0, 0}},
    {"not a number", {kNaN, 1, 0, 0}},
    {"w one", {0, 0, 0, 1}},
    {"w within 2^-23 of one", {0, 0, 0, 1.00000012f}},
    {"w zero", {0, 0, 0, 0}},
    {"nearly parallel", {1e-4f, 0, 0, 1}},
    {"opposite hemisphere", {0.6f, 0, 0, -0.8f}},
    {"quarter turn", {0, 0.70710677f, 0, 0.70710677f}},
    // w at -1 and beyond 1 and -1 (next to them, see LogarithmNextToOneAndMinusOne), and
    // vector parts around the exponential's 2^-23.
    {"w minus one", {0.25f, -0.5f, 1, -1}},
    {"w below minus one", {0.25f, -0.5f, 1, -1.5f}},
    {"w above one", {0.25f, -0.5f, 1, 2}},
    {"angle 2^-23", {0x1p-23f, 0, 0, 3}},
    {"angle just above 2^-23", {0, 0x1.000002p-23f, 0, 3}},
    {"angle pi", {0, 3.1415927f, 0, 0}},
    {"parallel to the line", {0, 0, 0, 2}},
    {"point beyond the float range", {1e-30f, 0, 0, 6e8f}},
};

// Where the portable code copies, gives zero or fails, the set gives the same bits; where it
// computes, the set is within the operation's tolerance of it.
TEST_F(Avx2SetTest, BehavesAsThePortableCodeOnEdges) {
    for (const EdgeOp& op : kEdgeOps) {
        SCOPED_TRACE(op.name);
        for (const EdgeCase& c : kEdgeCases) {
            SCOPED_TRACE(c.name);
            float want[4], got[4];
            FillSentinel(&want);
            FillSentinel(&got);
            const bool wantReturned = op.run(want, c.in, false);
            EXPECT_EQ(op.run(got, c.in, true), wantReturned);
            bool shortcut = op.shortcuts;  // a copy of the input, zeros, or untouched
            for (int i = 0; i < op.n; ++i) {
                const bool copy = std::memcmp(&want[i], &c.in[i], 4) == 0;
                shortcut = shortcut && (copy || want[i] == 0 || IsSentinel(want[i]));
            }
            const bool finite = std::isfinite(want[0]) && std::isfinite(want[op.n - 1]);
            if (shortcut || !finite) {
                for (int i = 0; i < op.n; ++i)
                    EXPECT_TRUE(std::memcmp(&got[i], &want[i], 4) == 0 ||
                                (std::isnan(got[i]) && std::isnan(want[i])))
                        << "component " << i << ": " << got[i] << ", portable " << want[i];
            } else {
                const double w[4] = {want[0], want[1], want[2], want[3]};
                Tolerance tol = MathTolerance(op.slot, MathSet::AVX2FMA);
                if (op.bothTolerances) {
                    const Tolerance portable = MathTolerance(op.slot, MathSet::Portable);
                    tol.ulps += portable.ulps;
                    tol.floor += portable.floor;
                }
                EXPECT_TRUE(NearRefN(got, w, op.n, tol));
            }
        }
    }
}

// QuatLn next to w = 1 and w = -1, where the portable code's angle rounded to float leaves
// sin theta with few good bits (its figure holds away from there): the set divides there,
// as the portable code does, and stays within its stated error of the exact theta / sin
// theta, sin theta = sqrt(1 - w^2). At w = -1 itself it copies.
TEST_F(Avx2SetTest, LogarithmNextToOneAndMinusOne) {
    const float ws[] = {-0.99999994f, -0.9999999f, -0.999f, 0.999f, 0.9999999f, 0.99999994f};
    for (float w : ws) {
        SCOPED_TRACE(w);
        const double s = std::sqrt(1.0 - double(w) * w);
        const Quat q = {float(0.6 * s), float(-0.8 * s), 0.0f, w};
        Quat got;
        QuatLn(&got, &q);
        const double k = std::acos(double(w)) / s;
        const double want[4] = {q.x * k, q.y * k, q.z * k, 0};
        EXPECT_TRUE(NearRefN(&got.x, want, 4, MathTolerance(MathSlot_QuatLn, MathSet::AVX2FMA)));
    }
    const Quat minusOne = {0.25f, -0.5f, 1.0f, -1.0f};
    Quat got;
    QuatLn(&got, &minusOne);
    EXPECT_TRUE(got.x == 0.25f && got.y == -0.5f && got.z == 1.0f && got.w == 0.0f);
}

// The shortcuts that neither copy nor zero, which the edge table above holds only to the
// stated accuracy: QuatInverse gives the plain conjugate for a squared length within 2^-23
// of 1, Vec3TransformCoord leaves the point undivided for w within 2^-23 of 1. Inside those
// windows the result has the portable bits; just outside them both sets divide, so the
// result differs from the undivided one.
TEST_F(Avx2SetTest, UnitWindowShortcutsAsThePortableCode) {
    const struct {
        const char* name;
        int n;  // output floats compared
        std::function<void(float* out, const float* in, bool avx2)> run;
        std::function<void(float* out, const float* in)> undivided;
        struct {
            float in[4];
            bool inside;
        } cases[6];
    } kOps[] = {
        {"QuatInverse",
         4,
         [](float* o, const float* in, bool a) {
             const Quat q = As<Quat>(in);
             (a ? QuatInverse_AVX2FMA : QuatInverse_Portable)(reinterpret_cast<Quat*>(o), &q);
         },
         [](float* o, const float* in) {
             for (int i = 0; i < 4; ++i) o[i] = i < 3 ? -in[i] : in[i];
         },
         // Squared lengths 1, 1 - 2^-23, about 1 + 2^-24 (inside); 1 + 2^-22, 1 - 2^-22.
         {{{0, 0, 0, 1}, true},
          {{0, 0, 0, 0.99999994f}, true},
          {{0.6f, 0.8000001f, 0, 0}, true},
          {{0.5f, 0.5f, 0.5f, 0.5f}, true},
          {{0, 0, 0, 1.00000012f}, false},
          {{0, 0, 0, 0.99999988f}, false}}},
        // The case's w as the matrix's last element: the point is (8.5, 6, 9.25, w).
        {"Vec3TransformCoord",
         3,
         [](float* o, const float* in, bool a) {
             const Vec3 v = {1.5f, -2.0f, 0.25f};
             const Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, in[3]};
             (a ? Vec3TransformCoord_AVX2FMA : Vec3TransformCoord_Portable)(
                 reinterpret_cast<Vec3*>(o), &v, &m);
         },
         [](float* o, const float*) { o[0] = 8.5f, o[1] = 6.0f, o[2] = 9.25f; },
         {{{0, 0, 0, 1}, true},
          {{0, 0, 0, 1.00000012f}, true},
          {{0, 0, 0, 0.99999988f}, true},
          {{0, 0, 0, 0.99999994f}, true},
          {{0, 0, 0, 1.00000024f}, false},
          {{0, 0, 0, 0.99999982f}, false}}},
    };
    for (const auto& op : kOps) {
        SCOPED_TRACE(op.name);
        for (const auto& c : op.cases) {
            SCOPED_TRACE(c.in[3]);
            float want[4], got[4], undivided[4];
            op.run(want, c.in, false);
            op.run(got, c.in, true);
            op.undivided(undivided, c.in);
            const bool portableUndivided = std::memcmp(want, undivided, op.n * 4) == 0;
            EXPECT_EQ(portableUndivided, c.inside);  // the case is where it claims to be
            if (c.inside) {
                EXPECT_EQ(std::memcmp(got, want, op.n * 4), 0)
                    << got[0] << " " << got[1] << " " << got[2] << ", portable " << want[0] << " "
                    << want[1] << " " << want[2];
            } else {
                EXPECT_NE(std::memcmp(got, undivided, op.n * 4), 0) << "not divided";
            }
        }
    }
}

// Sixteen floats from two sets' runs of one matrix operation: the same bits (NaNs alike)
// where the portable result holds only 0, 1, -1 and untouched elements, else within both
// sets' tolerances of each other.
void ExpectMatrixAsPortable(const float* got, const float* want, MathSlot slot) {
    bool exact = true;
    for (int i = 0; i < 16; ++i)
        exact = exact && (std::fabs(want[i]) == 1 || want[i] == 0 || IsSentinel(want[i]) ||
                          !std::isfinite(want[i]));
    if (exact) {
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::memcmp(&got[i], &want[i], 4) == 0 ||
                        (std::isnan(got[i]) && std::isnan(want[i])))
                << "element " << i << ": " << got[i] << ", portable " << want[i];
        return;
    }
    Tolerance tol = MathTolerance(slot, MathSet::AVX2FMA);
    const Tolerance portable = MathTolerance(slot, MathSet::Portable);
    tol.ulps += portable.ulps;
    tol.floor += portable.floor;
    double w[16];
    for (int i = 0; i < 16; ++i) w[i] = want[i];
    EXPECT_TRUE(NearRefN(got, w, 16, tol));
}

// The matrix operations built from a plane or a quaternion, on the edge cases above: the
// shadow and the reflection in a zero, tiny, unit (copied) or NaN plane, the rotation of a
// quaternion with a zero vector part (the identity whatever w is).
TEST_F(Avx2SetTest, MatricesFromPlanesAndQuaternionsAsThePortableCode) {
    const struct {
        const char* name;
        MathSlot slot;
        std::function<void(Mat4* out, const float* in, bool avx2)> run;
    } kOps[] = {
        {"Mat4Shadow", MathSlot_Mat4Shadow,
         [](Mat4* o, const float* in, bool a) {
             const Plane p = As<Plane>(in);
             const Vec4 light = {1, 4, -2, 1};
             (a ? Mat4Shadow_AVX2FMA : Mat4Shadow_Portable)(o, &light, &p);
         }},
        {"Mat4Reflect", MathSlot_Mat4Reflect,
         [](Mat4* o, const float* in, bool a) {
             const Plane p = As<Plane>(in);
             (a ? Mat4Reflect_AVX2FMA : Mat4Reflect_Portable)(o, &p);
         }},
        {"Mat4RotationQuat", MathSlot_Mat4RotationQuat,
         [](Mat4* o, const float* in, bool a) {
             const Quat q = As<Quat>(in);
             (a ? Mat4RotationQuat_AVX2FMA : Mat4RotationQuat_Portable)(o, &q);
         }},
    };
    for (const auto& op : kOps) {
        SCOPED_TRACE(op.name);
        for (const EdgeCase& c : kEdgeCases) {
            SCOPED_TRACE(c.name);
            Mat4 want, got;
            op.run(&want, c.in, false);
            op.run(&got, c.in, true);
            ExpectMatrixAsPortable(&got._11, &want._11, op.slot);
        }
    }
}

Mat4 Diagonal(float a, float b, float c, float d) {
    return {a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d};
}

// The inverse fails where the portable one fails (out untouched, the determinant reported
// first, the same bits), and the determinant is the portable one: singular, tiny (the
// reciprocal overflows), beyond the float range (still inverted), NaN and infinite elements,
// an inverse element beyond the float range, and exact inverses.
TEST_F(Avx2SetTest, InverseAndDeterminantAsThePortableCode) {
    const float inf = kInf, nan = kNaN;
    Mat4 offDiagonal = Diagonal(1, 1, 1, 1);
    offDiagonal._12 = inf;
    const struct {
        const char* name;
        Mat4 m;
    } kCases[] = {
        {"zero", Diagonal(0, 0, 0, 0)},
        {"zero first row", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 9, 2, 1, 3, 1}},
        {"zero third column", {1, 2, 0, 4, 5, 6, 0, 9, 2, 1, 0, 1, 3, 3, 0, 3}},
        {"det 1e-39", Diagonal(1e-13f, 1e-13f, 1e-13f, 1)},
        {"det 1e-38", Diagonal(1e-12f, 1e-13f, 1e-13f, 1)},
        {"det 1e52", Diagonal(1e13f, 1e13f, 1e13f, 1e13f)},
        {"inverse element beyond float range", Diagonal(1e-39f, 1e20f, 1e20f, 1)},
        {"NaN element", {1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"infinite diagonal element", Diagonal(inf, 1, 1, 1)},
        {"infinite element off the diagonal", offDiagonal},
        {"identity", Diagonal(1, 1, 1, 1)},
        {"exact inverse", Diagonal(2, 4, 0.5f, 1)},
        {"general",
         {0.8f, 0.1f, -0.3f, 0.2f, -0.4f, 1.1f, 0.6f, -0.1f, 0.25f, -0.7f, 0.9f, 0.3f, 1.2f, 0.4f,
          -0.8f, 1.05f}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Mat4 want, got;
        float wantDet, gotDet;
        FillSentinel(&want);
        FillSentinel(&got);
        FillSentinel(&wantDet);
        FillSentinel(&gotDet);
        const bool inverted = Mat4Inverse_Portable(&want, &wantDet, &c.m) != nullptr;
        EXPECT_EQ(Mat4Inverse_AVX2FMA(&got, &gotDet, &c.m) != nullptr, inverted);
        ExpectMatrixAsPortable(&got._11, &want._11, MathSlot_Mat4Inverse);
        const float wantDeterminant = Mat4Determinant_Portable(&c.m);
        for (float det : {gotDet, Mat4Determinant_AVX2FMA(&c.m)})
            EXPECT_TRUE(std::memcmp(&det, &wantDeterminant, 4) == 0 ||
                        (std::isnan(det) && std::isnan(wantDeterminant)))
                << det << ", portable " << wantDeterminant;
    }
}

// The composite builders with absent arguments: the identity, a scaling whose centre does
// not count without a scaling rotation, the uniform scaling, and the centre and rotation of
// an affine transformation.
TEST_F(Avx2SetTest, CompositeBuildersWithAbsentArgumentsAsThePortableCode) {
    const Vec3 scaling = {2, 3, 4}, centre = {1, 1, 1}, move = {-0.0f, 5, -6};
    const Quat quarter = {0, 0, 0.70710677f, 0.70710677f}, none = {0, 0, 0, 1};
    const struct {
        const char* name;
        MathSlot slot;
        std::function<void(Mat4* out, bool avx2)> run;
    } kCases[] = {
        {"everything absent", MathSlot_Mat4Transformation,
         [](Mat4* o, bool a) {
             (a ? Mat4Transformation_AVX2FMA : Mat4Transformation_Portable)(
                 o, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"scaling with a centre, no scaling rotation", MathSlot_Mat4Transformation,
         [&](Mat4* o, bool a) {
             (a ? Mat4Transformation_AVX2FMA : Mat4Transformation_Portable)(
                 o, &centre, nullptr, &scaling, nullptr, nullptr, &move);
         }},
        {"identity rotations about centres", MathSlot_Mat4Transformation,
         [&](Mat4* o, bool a) {
             (a ? Mat4Transformation_AVX2FMA : Mat4Transformation_Portable)(
                 o, &centre, &none, &scaling, &centre, &none, nullptr);
         }},
        {"everything given", MathSlot_Mat4Transformation,
         [&](Mat4* o, bool a) {
             (a ? Mat4Transformation_AVX2FMA : Mat4Transformation_Portable)(
                 o, &centre, &quarter, &scaling, &move, &quarter, &move);
         }},
        {"uniform scaling only", MathSlot_Mat4AffineTransformation,
         [](Mat4* o, bool a) {
             (a ? Mat4AffineTransformation_AVX2FMA : Mat4AffineTransformation_Portable)(
                 o, 2, nullptr, nullptr, nullptr);
         }},
        {"centre without rotation", MathSlot_Mat4AffineTransformation,
         [&](Mat4* o, bool a) {
             (a ? Mat4AffineTransformation_AVX2FMA : Mat4AffineTransformation_Portable)(
                 o, 1, &centre, nullptr, &move);
         }},
        {"rotation about a centre", MathSlot_Mat4AffineTransformation,
         [&](Mat4* o, bool a) {
             (a ? Mat4AffineTransformation_AVX2FMA : Mat4AffineTransformation_Portable)(
                 o, 0.5f, &centre, &quarter, &move);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Mat4 want, got;
        c.run(&want, false);
        c.run(&got, true);
        ExpectMatrixAsPortable(&got._11, &want._11, c.slot);
    }
}

// The set's own sine and cosine, through Mat4RotationX (_22 = cos, _23 = sin), against the
// double ones of the float angle: within 2 ulps of the result plus 2^-26, small and large
// angles, near multiples of pi/2, and beyond 2^17 where the C library takes over.
TEST_F(Avx2SetTest, SineAndCosineWithinTheirStatedError) {
    std::vector<float> angles = {0.0f, -0.0f, 1e-30f,     1e-8f,     0.5f,   0.78539819f,
                                 1.0f, -2.5f, 3.1415927f, 4.712389f, 100.0f, -1000.5f,
                                 1e4f, 1e5f,  131072.0f,  131073.0f, -3e6f,  1e30f};
    for (int i = 0; i < 20000; ++i) angles.push_back(-300.0f + 0.03f * static_cast<float>(i));
    for (int k = 1; k < 4000; k += 37) angles.push_back(static_cast<float>(k * M_PI / 2));
    for (float a : angles) {
        Mat4 m;
        Mat4RotationX(&m, a);
        const double wantC = std::cos(double(a)), wantS = std::sin(double(a));
        const auto ulp = [](double x) {
            return x == 0 ? 0x1p-149 : std::ldexp(1.0, std::ilogb(std::fabs(x)) - 23);
        };
        const double tolC = 2 * ulp(wantC) + 0x1p-26, tolS = 2 * ulp(wantS) + 0x1p-26;
        ASSERT_LE(std::fabs(m._22 - wantC), tolC) << "cos " << a;
        ASSERT_LE(std::fabs(m._23 - wantS), tolS) << "sin " << a;
        ASSERT_EQ(std::signbit(m._23), std::signbit(static_cast<float>(wantS))) << "sin " << a;
    }
}

// The rotations about X, Y and Z lay out the same cosine and sine (X's _22 and _23, checked
// above) with the portable signs: +0 and 1 in the constant places, the negated sine (-0 for
// a zero sine) where the portable code writes -s. Zero, negative, quadrant-edge, beyond 2^17
// (the C library's), infinite and NaN angles.
TEST_F(Avx2SetTest, RotationsPlaceTheSameCosineAndSine) {
    const float angles[] = {0.0f,       -0.0f,   1e-30f, 0.5f,   -2.5f, 1.5707964f, 3.1415927f,
                            -4.712389f, 1000.5f, 3e6f,   -1e30f, kInf,  kNaN};
    for (float a : angles) {
        SCOPED_TRACE(a);
        Mat4 x, y, z;
        Mat4RotationX_AVX2FMA(&x, a);
        Mat4RotationY_AVX2FMA(&y, a);
        Mat4RotationZ_AVX2FMA(&z, a);
        const float c = x._22, s = x._23;
        const Mat4 wantX = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        const Mat4 wantY = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
        const Mat4 wantZ = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const struct {
            const char* name;
            const Mat4 *got, *want;
        } kRotations[] = {{"X", &x, &wantX}, {"Y", &y, &wantY}, {"Z", &z, &wantZ}};
        for (const auto& r : kRotations) {
            const float* g = &r.got->_11;
            const float* w = &r.want->_11;
            for (int i = 0; i < 16; ++i)
                EXPECT_TRUE(std::memcmp(&g[i], &w[i], 4) == 0 ||
                            (std::isnan(g[i]) && std::isnan(w[i])))
                    << r.name << " element " << i << ": " << g[i] << ", want " << w[i];
        }
    }
}

// Vec2 and Vec3 arguments and outputs at the very start and end of a page (odd 4-byte
// alignments included) give the bytes they give elsewhere, and nothing faults.
TEST_F(Avx2SetTest, Vec2AndVec3ArgumentsAgainstUnmappedPages) {
    const GuardedPage in, out;
    ASSERT_TRUE(in.ok() && out.ok());
    const Mat4 m = {0.5f, 1, 2, 0.25f, -1, 3, 0.5f, 0.5f, 2, -0.5f, 1, 0.125f, 4, 5, 6, 2};
    const float data[3] = {1.25f, -3.5f, 0.75f};
    const struct {
        const char* name;
        size_t inBytes, outBytes;
        std::function<void(void* o, const void* v)> call;
    } kOps[] = {
        {"Vec2Transform", 8, 16,
         [&](void* o, const void* v) {
             Vec2Transform(static_cast<Vec4*>(o), static_cast<const Vec2*>(v), &m);
         }},
        {"Vec3Transform", 12, 16,
         [&](void* o, const void* v) {
             Vec3Transform(static_cast<Vec4*>(o), static_cast<const Vec3*>(v), &m);
         }},
        {"Vec2TransformCoord", 8, 8,
         [&](void* o, const void* v) {
             Vec2TransformCoord(static_cast<Vec2*>(o), static_cast<const Vec2*>(v), &m);
         }},
        {"Vec3TransformCoord", 12, 12,
         [&](void* o, const void* v) {
             Vec3TransformCoord(static_cast<Vec3*>(o), static_cast<const Vec3*>(v), &m);
         }},
        {"Vec2TransformNormal", 8, 8,
         [&](void* o, const void* v) {
             Vec2TransformNormal(static_cast<Vec2*>(o), static_cast<const Vec2*>(v), &m);
         }},
        {"Vec3TransformNormal", 12, 12,
         [&](void* o, const void* v) {
             Vec3TransformNormal(static_cast<Vec3*>(o), static_cast<const Vec3*>(v), &m);
         }},
        {"Vec2Normalize", 8, 8,
         [&](void* o, const void* v) {
             Vec2Normalize(static_cast<Vec2*>(o), static_cast<const Vec2*>(v));
         }},
        {"Vec3Normalize", 12, 12,
         [&](void* o, const void* v) {
             Vec3Normalize(static_cast<Vec3*>(o), static_cast<const Vec3*>(v));
         }},
        {"QuatToAxisAngle", 12, 12,
         [&](void* o, const void*) {
             const Quat q = {0.5f, -0.25f, 0.125f, 0.75f};
             QuatToAxisAngle(&q, static_cast<Vec3*>(o), nullptr);
         }},
        {"Vec2Hermite", 8, 8,
         [&](void* o, const void* v) {
             const auto* p = static_cast<const Vec2*>(v);
             Vec2Hermite(static_cast<Vec2*>(o), p, p, p, p, 0.25f);
         }},
        {"Vec3Hermite", 12, 12,
         [&](void* o, const void* v) {
             const auto* p = static_cast<const Vec3*>(v);
             Vec3Hermite(static_cast<Vec3*>(o), p, p, p, p, 0.25f);
         }},
        {"Vec2CatmullRom", 8, 8,
         [&](void* o, const void* v) {
             const auto* p = static_cast<const Vec2*>(v);
             Vec2CatmullRom(static_cast<Vec2*>(o), p, p, p, p, 0.75f);
         }},
        {"Vec3CatmullRom", 12, 12,
         [&](void* o, const void* v) {
             const auto* p = static_cast<const Vec3*>(v);
             Vec3CatmullRom(static_cast<Vec3*>(o), p, p, p, p, 0.75f);
         }},
        {"Vec2Barycentric", 8, 8,
         [&](void* o, const void* v) {
             const auto* p = static_cast<const Vec2*>(v);
             Vec2Barycentric(static_cast<Vec2*>(o), p, p, p, 0.25f, 0.5f);
         }},
        {"Vec3Barycentric", 12, 12,
         [&](void* o, const void* v) {
             const auto* p = static_cast<const Vec3*>(v);
             Vec3Barycentric(static_cast<Vec3*>(o), p, p, p, 0.25f, 0.5f);
         }},
        {"Vec3Project", 12, 12,
         [&](void* o, const void* v) {
             Vec3Project(static_cast<Vec3*>(o), static_cast<const Vec3*>(v), nullptr, &m, nullptr,
                         nullptr);
         }},
        {"Vec3Unproject", 12, 12,
         [&](void* o, const void* v) {
             Vec3Unproject(static_cast<Vec3*>(o), static_cast<const Vec3*>(v), nullptr, &m, nullptr,
                           nullptr);
         }},
        {"PlaneFromPointNormal", 12, 16,
         [&](void* o, const void* v) {
             PlaneFromPointNormal(static_cast<Plane*>(o), static_cast<const Vec3*>(v),
                                  static_cast<const Vec3*>(v));
         }},
        {"PlaneFromPoints", 12, 16,
         [&](void* o, const void* v) {
             const Vec3 v2 = {0.5f, 2, -1}, v3 = {-3, 0.25f, 1};
             PlaneFromPoints(static_cast<Plane*>(o), static_cast<const Vec3*>(v), &v2, &v3);
         }},
        {"PlaneIntersectLine", 12, 12,
         [&](void* o, const void* v) {
             const Plane p = {0.25f, -1, 0.5f, 2};
             const Vec3 v2 = {-2, 1.5f, 4};
             PlaneIntersectLine(static_cast<Vec3*>(o), &p, static_cast<const Vec3*>(v), &v2);
         }},
    };
    for (const auto& op : kOps) {
        SCOPED_TRACE(op.name);
        unsigned char want[16];
        op.call(want, data);
        for (int place = 0; place < 4; ++place) {
            // Input and output at the page's start, at its end, and 4 or 8 bytes in.
            unsigned char* v = place == 0   ? in.Start()
                               : place == 1 ? in.End(op.inBytes)
                                            : in.Start() + 4 * place;
            unsigned char* o = place == 0   ? out.End(op.outBytes)
                               : place == 1 ? out.Start()
                                            : out.End(op.outBytes + 4 * place);
            std::memcpy(v, data, op.inBytes);
            op.call(o, v);
            EXPECT_EQ(std::memcmp(o, want, op.outBytes), 0) << "place " << place;
        }
    }
}

}  // namespace
