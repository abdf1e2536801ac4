// The 3DNow! set's own properties: the stand-in instructions it relies on (saturation,
// estimate and refinement precision), the scalar kernels at their edges, the masked cases
// that must give zeros and never NaN, in-place use, and arguments at 4-byte-aligned
// addresses that end exactly where a readable page does.
#include <sys/mman.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/simd/3dnow/kernels_3dnow.h"
#include "math/simd/3dnow/set_3dnow.h"
#include "math_test_support.h"

namespace {

using namespace threednow;

// Kept in double, so expected values are exact to beyond float. The cases round to float
// explicitly where the kernel's argument has to be a float.
constexpr double kPi = 3.14159265358979323846;

// L1 and L2 read the first and second lane of a Pair by storing it with movq into two floats; P
// puts the same value in both lanes.
float L1(Pair p) {
    float f[2];
    movq(f, p);
    return f[0];
}
float L2(Pair p) {
    float f[2];
    movq(f, p);
    return f[1];
}
Pair P(float x) { return pair(x, x); }

// Returns false at the first infinite or NaN value among n consecutive floats. The callers pass
// the first member of a struct and treat its members as such a run.
bool AllFinite(const float* f, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

// ---- The stand-in instructions --------------------------------------------------------

TEST(ThreeDNowInstructions, ArithmeticSaturatesInsteadOfOverflowing) {
    EXPECT_EQ(L1(pfadd(P(FLT_MAX), P(FLT_MAX))), FLT_MAX);
    EXPECT_EQ(L1(pfsub(P(-FLT_MAX), P(FLT_MAX))), -FLT_MAX);
    EXPECT_EQ(L1(pfmul(P(-FLT_MAX), P(2))), -FLT_MAX);
    // The second lane of pfacc is b0 + b1, here FLT_MAX + FLT_MAX, which saturates to FLT_MAX
    // instead of becoming infinity.
    EXPECT_EQ(L2(pfacc(P(1), P(FLT_MAX))), FLT_MAX);
    // What the masked cases rely on: 0 times the largest float is 0.
    EXPECT_EQ(L1(pfmul(P(0), P(FLT_MAX))), 0.0f);
    // An infinite or NaN operand still gives a finite result.
    EXPECT_TRUE(std::isfinite(L1(pfadd(P(INFINITY), P(1)))));
    // Operands that are infinite or NaN saturate to finite results, so nothing downstream of these
    // instructions can turn into NaN.
    EXPECT_TRUE(std::isfinite(L1(pfmul(P(NAN), P(1)))));
}

TEST(ThreeDNowInstructions, EstimatesOfZeroAreLargeFiniteValuesOfItsSign) {
    // The estimate of 1/0 is FLT_MAX with the sign of the zero, +0 giving FLT_MAX and -0 giving
    // -FLT_MAX, not an infinity.
    EXPECT_EQ(L1(pfrcp(P(0.0f))), FLT_MAX);
    EXPECT_EQ(L2(pfrcp(P(-0.0f))), -FLT_MAX);
    EXPECT_EQ(L1(pfrsqrt(P(0.0f))), FLT_MAX);
    // Refined, they stay finite, so a masked-out zero times them is zero, not NaN.
    EXPECT_EQ(L1(Reciprocal(P(0))), FLT_MAX);
    EXPECT_EQ(L1(ReciprocalSqrt(P(0))), FLT_MAX);
    EXPECT_EQ(L1(pfmul(P(0), Reciprocal(P(0)))), 0.0f);
    EXPECT_EQ(L1(pfmul(P(0), ReciprocalSqrt(P(0)))), 0.0f);
    // A quotient too large for a float is flagged as saturated.
    EXPECT_TRUE(Saturated(Reciprocal(P(1e-39f))));
    // 1/1e-39 is 1e39, above FLT_MAX (about 3.4e38), so it saturates and is flagged. 1/1e-38 is
    // 1e38, which still fits.
    EXPECT_FALSE(Saturated(Reciprocal(P(1e-38f))));
}

// pfrcp is good to 14 bits and pfrsqrt to 15; the two refinement steps bring both to full
// single precision (here: within 1.1 units of 2^-24 relative over a sweep of [0.5, 8)).
TEST(ThreeDNowInstructions, EstimatePrecisionAndRefinement) {
    double rcp = 0, rsqrt = 0, refinedRcp = 0, refinedRsqrt = 0;
    for (int i = 0; i < 200000; ++i) {
        // d runs from 0.5 up to about 7.99996 in 200000 steps, three octaves, so the square-root
        // estimate is measured at both exponent parities.
        const float d = 0.5f + float(i) * 3.75e-5f;
        const double want = 1.0 / d, wantSqrt = 1.0 / std::sqrt(double(d));
        rcp = std::max(rcp, std::fabs(L1(pfrcp(P(d))) - want) / want);
        rsqrt = std::max(rsqrt, std::fabs(L1(pfrsqrt(P(d))) - wantSqrt) / wantSqrt);
        refinedRcp = std::max(refinedRcp, std::fabs(L1(Reciprocal(P(d))) - want) / want);
        refinedRsqrt =
            std::max(refinedRsqrt, std::fabs(L1(ReciprocalSqrt(P(d))) - wantSqrt) / wantSqrt);
    }
    // Raw estimates must stay within 2^-14 (reciprocal) and 2^-15 (square root) relative. After
    // refinement the reciprocal square root is allowed 1.6 units of 2^-24, not the 1.1 of the
    // reciprocal.
    EXPECT_LE(rcp, std::ldexp(1.0, -14));
    EXPECT_LE(rsqrt, std::ldexp(1.0, -15));
    EXPECT_LE(refinedRcp, 1.1 * std::ldexp(1.0, -24));
    EXPECT_LE(refinedRsqrt, 1.6 * std::ldexp(1.0, -24));
    // Negative arguments: the reciprocal keeps the sign, as does the square-root estimate.
    EXPECT_FLOAT_EQ(L1(Reciprocal(P(-4))), -0.25f);
    // For -4 the refined square-root estimate gives -0.5, keeping the sign, rather than NaN.
    EXPECT_FLOAT_EQ(L1(ReciprocalSqrt(P(-4))), -0.5f);
}

TEST(ThreeDNowInstructions, HorizontalAndSwapForms) {
    const Pair a = pair(5, 2), b = pair(7, 3);
    // With a = (5, 2) and b = (7, 3): pfacc gives (5+2, 7+3) = (7, 10), pfnacc gives (5-2, 7-3) =
    // (3, 4), and pfpnacc gives (5-2, 7+3) = (3, 10).
    EXPECT_EQ(L1(pfacc(a, b)), 7.0f);
    EXPECT_EQ(L2(pfacc(a, b)), 10.0f);
    EXPECT_EQ(L1(pfnacc(a, b)), 3.0f);
    EXPECT_EQ(L2(pfnacc(a, b)), 4.0f);
    EXPECT_EQ(L1(pfpnacc(a, b)), 3.0f);
    EXPECT_EQ(L2(pfpnacc(a, b)), 10.0f);
    EXPECT_EQ(L1(pswapd(a)), 2.0f);
    EXPECT_EQ(L1(Swap(a)), 2.0f);
    EXPECT_EQ(L2(Swap(a)), 5.0f);
    // The two ways of reducing compare masks to bits agree.
    const Pair m1 = pfcmpge(pair(0, 2), pair(1, 1)), m2 = pfcmpge(pair(3, 0), pair(1, 1));
    // m1 = (0>=1, 2>=1) = (0, ones) and m2 = (3>=1, 0>=1) = (ones, 0). packssdw makes the words
    // 0000 FFFF FFFF 0000, and pmovmskb takes one sign bit per byte, setting bits 2 to 5, which
    // gives 0x3c.
    EXPECT_EQ(pmovmskb(packssdw(m1, m2)), 0x3c);
    // packsswb against zero narrows the same words to the bytes 00 FF FF 00 followed by zeros.
    // Read as a little-endian 32-bit value, that is 0x00ffff00.
    EXPECT_EQ(static_cast<uint32_t>(movd(packsswb(packssdw(m1, m2), Zero()))), 0x00ffff00u);
}

// ---- Scalar kernels -------------------------------------------------------------------

TEST(ThreeDNowKernels, CosSinEdges) {
    const struct {
        float x;
        double cos, sin;
    } kCases[] = {
        {0, 1, 0},
        {float(kPi / 2), std::cos(double(float(kPi / 2))), 1},
        {-float(kPi / 6), std::cos(kPi / 6), -0.5},
        {float(kPi), -1, 0},
        {-2.5f, std::cos(2.5), -std::sin(2.5)},
        {25000, std::cos(25000.0), std::sin(25000.0)},  // just inside 8192 pi
        {30000, 1, 0},                                  // beyond: the fallback
        {-30000, 1, 0},
        {NAN, 1, 0},
    };
    for (const auto& c : kCases) {
        // The sine lane of CosSinScalar is compared with both lanes of SinScalar bit for bit, so
        // the two kernels must compute the same sine.
        const Pair cs = CosSinScalar(movd(&c.x));
        EXPECT_NEAR(L1(cs), c.cos, 5e-7) << c.x;
        EXPECT_NEAR(L2(cs), c.sin, 5e-7) << c.x;
        const Pair s = SinScalar(movd(&c.x));
        EXPECT_EQ(L1(s), L2(cs)) << c.x;
        EXPECT_EQ(L2(s), L2(cs)) << c.x;
    }
    // pi/2 in float lies just above pi/2: the cosine is about -4e-8, not 0.
    const float halfPi = float(kPi / 2);
    EXPECT_LT(L1(CosSinScalar(movd(&halfPi))), 0.0f);
}

// Sweeps x over [-200, 200] in steps of 0.001 and keeps the worst absolute error of either lane
// against double-precision cos and sin.
TEST(ThreeDNowKernels, CosSinAccuracyOverTheRange) {
    double worst = 0;
    for (int i = -200000; i <= 200000; ++i) {
        const float x = float(i) * 1e-3f;
        const Pair cs = CosSinScalar(movd(&x));
        worst = std::max({worst, std::fabs(L1(cs) - std::cos(double(x))),
                          std::fabs(L2(cs) - std::sin(double(x)))});
    }
    EXPECT_LE(worst, 5e-7);
}

TEST(ThreeDNowKernels, AcosEdges) {
    const struct {
        float x;
        double want, tol;
    } kCases[] = {
        {1, 0, 0},
        {-1, kPi, 2e-7},
        {0, kPi / 2, 2e-7},
        {0.5f, kPi / 3, 2e-7},
        {-0.5f, 2 * kPi / 3, 3e-7},
        {0.574f, std::acos(0.574), 2e-7},  // each side of the switch
        {0.576f, std::acos(0.576), 2e-7},
        // Outside [-1, 1]: 0 whatever the sign, never NaN.
        {1.0000001f, 0, 0},
        {-1.5f, 0, 0},
        {-1.0000001f, 0, 0},
    };
    for (const auto& c : kCases) EXPECT_NEAR(L1(AcosScalar(movd(&c.x))), c.want, c.tol) << c.x;
    double worst = 0;
    // 200001 points across [-1, 1], compared with double acos.
    for (int i = -100000; i <= 100000; ++i) {
        const float x = float(i) * 1e-5f;
        worst = std::max(worst, std::fabs(L1(AcosScalar(movd(&x))) - std::acos(double(x))));
    }
    EXPECT_LE(worst, 4e-7);  // about one unit in the last place of results up to pi
}

TEST(ThreeDNowKernels, Atan2SignsAndQuadrants) {
    // The kernel takes x before y, the reverse of std::atan2's order. The result's sign must
    // follow y's sign bit, so (-1, -0) gives -pi while (-1, 0) gives pi.
    const struct {
        float x, y;
        double want;
    } kCases[] = {
        {-1, 0, kPi},
        {0, -1, -kPi / 2},
        {0, 0, 0},
        {1, 0, 0},
        {0, 1, kPi / 2},
        {1, 1, kPi / 4},
        {-1, 1, 3 * kPi / 4},
        {-1, -1, -3 * kPi / 4},
        {1, -1, -kPi / 4},
        {-1, -0.0f, -kPi},
        {3, 1e-30f, 1e-30 / 3},
        {-2, 5, std::atan2(5.0, -2.0)},
    };
    for (const auto& c : kCases) {
        const float got = L1(Atan2Scalar(movd(&c.x), movd(&c.y)));
        EXPECT_NEAR(got, c.want, 3e-7) << c.x << ", " << c.y;
        EXPECT_EQ(std::signbit(got), std::signbit(c.y)) << c.x << ", " << c.y;
    }
    double worst = 0;
    // 100000 points on a circle of radius 3, covering every quadrant and both axes.
    for (int i = 0; i < 100000; ++i) {
        const double angle = -kPi + 2 * kPi * i / 100000;
        const float x = float(3 * std::cos(angle)), y = float(3 * std::sin(angle));
        worst = std::max(worst, std::fabs(L1(Atan2Scalar(movd(&x), movd(&y))) -
                                          std::atan2(double(y), double(x))));
    }
    EXPECT_LE(worst, 3e-7);
}

// The extended QuatRotationMatrix only reads its branch decision another way: the same
// bits in every branch, ties included.
TEST(ThreeDNowExtended, QuatRotationMatrixIsBitIdentical) {
    const float h = 0.70710678f;
    const Mat4 kCases[] = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},    // w branch
        {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1},  // x
        {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1},  // y
        {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},  // z
        {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1},   // T1 = T2: x
        {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1},   // T2 = T3: y
        {0, 0, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},   // T1 = T3: x
        {h, h, 0, 0, -h, h, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},   // trace > 0
        {-0.5f, 0.2f, 0.8f, 0, 0.7f, -0.6f, 0.3f, 0, 0.5f, 0.7f, -0.4f, 0, 0, 0, 0, 1},
    };
    for (const Mat4& m : kCases) {
        Quat base, extended;
        QuatRotationMatrix_3DNow(&base, &m);
        QuatRotationMatrix_3DNowExt(&extended, &m);
        // memcmp compares every byte, so a +0 against a -0 counts as a difference.
        EXPECT_EQ(std::memcmp(&base, &extended, sizeof base), 0) << m._11 << " " << m._22;
    }
}

// ---- Through the table, under the 3DNow! set and its refinement -----------------------

class ThreeDNowTest : public ::testing::TestWithParam<MathSet> {
  protected:
    // Forces the parameter set into the table for one test. TearDown then re-selects
    // implementations with argument 0 after each test.
    void SetUp() override { MathUseSetForTest(GetParam()); }
    void TearDown() override { SelectMathImplementations(0); }
};

INSTANTIATE_TEST_SUITE_P(Sets, ThreeDNowTest,
                         ::testing::Values(MathSet::ThreeDNow, MathSet::ThreeDNowExt),
                         [](const ::testing::TestParamInfo<MathSet>& info) {
                             return std::string(MathSetName(info.param));
                         });

// Under ThreeDNowExt exactly the five listed slots report "3DNow!ext" and every other slot
// "3DNow!". Under ThreeDNow all slots report "3DNow!". A slot that gains an extended kernel must
// be added to this list.
TEST_P(ThreeDNowTest, TheSetFillsEverySlot) {
    for (int slot = 0; slot < MathSlotCount; ++slot) {
        const std::string impl = MathSlotImplementation(slot);
        const bool extended = slot == MathSlot_Vec3Unproject || slot == MathSlot_Mat4Inverse ||
                              slot == MathSlot_QuatRotationMatrix ||
                              slot == MathSlot_Mat4RotationQuat ||
                              slot == MathSlot_Mat4Transformation;
        const char* want = GetParam() == MathSet::ThreeDNowExt && extended ? "3DNow!ext" : "3DNow!";
        EXPECT_EQ(impl, want) << MathSlotName(slot);
    }
}

// Degenerate inputs that go through the estimate of 1/0 or 1/sqrt(0) under a mask: zeros
// (or the stated fallback), never a NaN.
TEST_P(ThreeDNowTest, MaskedCasesGiveZerosNotNaN) {
    const Vec2 zero2 = {0, 0};
    // tiny3's squared length is 1e-40, below FLT_MIN. huge3's is 4e38, above FLT_MAX. Both must
    // still normalise to zeros.
    const Vec3 zero3 = {0, 0, 0}, tiny3 = {1e-20f, 0, 0}, huge3 = {2e19f, 0, 0};
    const Vec4 zero4 = {0, 0, 0, 0};
    const Quat zeroQ = {0, 0, 0, 0};
    Vec2 v2;
    Vec3 v3;
    Vec4 v4;
    Quat q;
    Plane p;
    Mat4 m;
    // Starts at 9 so the checks below show that QuatToAxisAngle writes 0.
    float angle = 9;

    Vec2Normalize(&v2, &zero2);
    EXPECT_TRUE(v2.x == 0 && v2.y == 0);
    for (const Vec3& in : {zero3, tiny3, huge3}) {
        Vec3Normalize(&v3, &in);
        EXPECT_TRUE(v3.x == 0 && v3.y == 0 && v3.z == 0) << in.x;
    }
    Vec4Normalize(&v4, &zero4);
    EXPECT_TRUE(v4.x == 0 && v4.y == 0 && v4.z == 0 && v4.w == 0);
    QuatNormalize(&q, &zeroQ);
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0);
    QuatInverse(&q, &zeroQ);
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0);

    // A plane with a zero normal. Normalising it must zero d as well, not just the normal.
    const Plane onlyD = {0, 0, 0, 5};
    PlaneNormalize(&p, &onlyD);
    EXPECT_TRUE(p.a == 0 && p.b == 0 && p.c == 0 && p.d == 0);
    // b = 2a and c = 3a are collinear, so the cross product of the edges is zero and the plane is
    // all zeros.
    const Vec3 a = {1, 2, 3}, b = {2, 4, 6}, c = {3, 6, 9};
    PlaneFromPoints(&p, &a, &b, &c);
    EXPECT_TRUE(p.a == 0 && p.b == 0 && p.c == 0 && p.d == 0);

    QuatToAxisAngle(&zeroQ, &v3, &angle);
    // A zero quaternion gives the x axis and angle 0, while the identity gives a zero axis and
    // angle 0.
    EXPECT_TRUE(v3.x == 1 && v3.y == 0 && v3.z == 0 && angle == 0);
    const Quat identity = {0, 0, 0, 1}, pureW = {0, 0, 0, 7};
    QuatLn(&q, &identity);
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0);
    // Only the vector part counts here: with it zero the result is the identity whatever w holds.
    QuatExp(&q, &pureW);
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1);
    QuatToAxisAngle(&identity, &v3, &angle);
    EXPECT_TRUE(v3.x == 0 && v3.y == 0 && v3.z == 0 && angle == 0);

    // Shadow and reflection in a plane with no normal: the zero matrix and the identity.
    const Vec4 light = {0, 10, 0, 1};
    // With a zero plane normal the checked entries are all 0, and every entry must be finite.
    Mat4Shadow(&m, &light, &onlyD);
    for (float e : {m._11, m._12, m._22, m._33, m._41, m._44}) EXPECT_EQ(e, 0.0f);
    EXPECT_TRUE(AllFinite(&m._11, 16));
    Mat4Reflect(&m, &onlyD);
    const Mat4 id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ((&m._11)[i], (&id._11)[i]) << i;
    // A zero axis: cos(angle) on the diagonal of the 3 x 3 block, zeros elsewhere.
    Mat4RotationAxis(&m, &zero3, 1);
    EXPECT_NEAR(m._11, std::cos(1.0), 5e-7);
    EXPECT_TRUE(m._12 == 0 && m._13 == 0 && m._21 == 0 && m._44 == 1);
    // With a zero axis the vector part is zero and w is cos(angle / 2) = cos(0.5).
    QuatRotationAxis(&q, &zero3, 1);
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0);
    EXPECT_NEAR(q.w, std::cos(0.5), 5e-7);

    // TransformCoord with w = 0: large but finite components.
    const Mat4 dropW = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const Vec3 point = {1, -2, 0};
    Vec3TransformCoord(&v3, &point, &dropW);
    EXPECT_TRUE(AllFinite(&v3.x, 3));
    EXPECT_GT(v3.x, 1e38f);
    EXPECT_LT(v3.y, -1e38f);
    EXPECT_EQ(v3.z, 0.0f);
    const Vec2 point2 = {1, 0};
    Vec2TransformCoord(&v2, &point2, &dropW);
    EXPECT_TRUE(AllFinite(&v2.x, 2));
}

// Where a saturated reciprocal would stand in for a quotient floats cannot hold, the set
// fails (or falls back) instead of returning a result computed from the largest float.
TEST_P(ThreeDNowTest, UnrepresentableQuotientsFailCleanly) {
    // Mat4Inverse: a determinant of about 1e-39 has no representable reciprocal.
    const Mat4 tiny = {1e-13f, 0, 0, 0, 0, 1e-13f, 0, 0, 0, 0, 1e-13f, 0, 0, 0, 0, 1};
    Mat4 out;
    // Lets IsSentinel tell whether Mat4Inverse wrote the matrix at all.
    FillSentinel(&out);
    float det = 0;
    // The determinant is (1e-13)^3 = 1e-39, whose reciprocal 1e39 does not fit. The call returns
    // null and leaves out unwritten, yet det is still stored.
    EXPECT_EQ(Mat4Inverse(&out, &det, &tiny), nullptr);
    EXPECT_TRUE(IsSentinel(out));
    EXPECT_NEAR(det, 1e-39, 1e-42);
    // The determinant is 1e-12 * 1e-26 = 1e-38, whose reciprocal 1e38 fits, so the inverse's
    // diagonal is 1e12, 1e13, 1e13.
    const Mat4 small = {1e-12f, 0, 0, 0, 0, 1e-13f, 0, 0, 0, 0, 1e-13f, 0, 0, 0, 0, 1};
    ASSERT_EQ(Mat4Inverse(&out, nullptr, &small), &out);
    EXPECT_NEAR(out._11, 1e12, 1e6);
    EXPECT_NEAR(out._22, 1e13, 1e7);

    // PlaneIntersectLine: t = 5e38 does not fit a float.
    const Plane z5 = {0, 0, 1, -5};
    // The line rises by only 1e-38 in z. Reaching z = 5 needs t = 5 / 1e-38 = 5e38, beyond
    // FLT_MAX.
    const Vec3 v1 = {3, 4, 0}, v2 = {3, 4, 1e-38f};
    Vec3 hit;
    FillSentinel(&hit);
    EXPECT_EQ(PlaneIntersectLine(&hit, &z5, &v1, &v2), nullptr);
    EXPECT_TRUE(IsSentinel(hit));
    // A point on the plane under a tiny denominator is still found (t = 0).
    const Plane z0 = {0, 0, 1, 0};
    // The first point lies on the plane, so the numerator is 0 and t = 0 even though 1/1e-39
    // cannot be represented.
    const Vec3 on = {1, 1, 0}, off = {1, 1, 1e-39f};
    ASSERT_EQ(PlaneIntersectLine(&hit, &z0, &on, &off), &hit);
    EXPECT_TRUE(hit.x == 1 && hit.y == 1 && hit.z == 0);

    // QuatBarycentric with f + g = 0 but g nonzero: q1, not an amplified rounding error.
    const Quat q1 = {0.2f, 0.4f, 0.4f, 0.8f}, q2 = {0, 0.6f, 0, 0.8f}, q3 = {0.8f, 0, 0, 0.6f};
    Quat q;
    // f + g = 0.5 - 0.5 = 0 while g is nonzero, and the result must be q1.
    QuatBarycentric(&q, &q1, &q2, &q3, 0.5f, -0.5f);
    EXPECT_NEAR(q.x, q1.x, 1e-6);
    EXPECT_NEAR(q.y, q1.y, 1e-6);
    EXPECT_NEAR(q.z, q1.z, 1e-6);
    EXPECT_NEAR(q.w, q1.w, 1e-6);

    // Vec3Unproject through a singular matrix: NaN components, the pointer returned.
    const Mat4 flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The matrix's z row is zero, so it is singular. Unlike Mat4Inverse, Vec3Unproject still
    // returns its output pointer, with NaN components.
    const Vec3 v = {100, 200, 0.5f};
    Vec3 un = {1, 2, 3};
    EXPECT_EQ(Vec3Unproject(&un, &v, nullptr, &flat, nullptr, nullptr), &un);
    EXPECT_TRUE(std::isnan(un.x) && std::isnan(un.y) && std::isnan(un.z));
}

// In-place use where the set's code orders its loads and stores itself: the result must
// equal the one written to a separate object, bit for bit.
TEST_P(ThreeDNowTest, InPlaceMatchesSeparateOutput) {
    const Mat4 a = {1, 2, 3, 4, -1, 0.5f, 2, 1, 0, 3, -2, 1, 4, 1, 0, 2};
    const Mat4 b = {0.5f, -1, 2, 0, 3, 1, 0, 1, -2, 0, 1, 4, 1, 2, 3, 1};
    const struct {
        const char* name;
        Mat4* (*op)(Mat4*, const Mat4*, const Mat4*);
    } kBinary[] = {{"Mat4Multiply", Mat4Multiply},
                   {"Mat4MultiplyTranspose", Mat4MultiplyTranspose}};
    for (const auto& c : kBinary) {
        // x aliases the output with the first input, y with the second and z with both. want is
        // recomputed as a times a before z is checked.
        Mat4 want, x = a, y = b, z = a;
        c.op(&want, &a, &b);
        c.op(&x, &x, &b);
        c.op(&y, &a, &y);
        EXPECT_EQ(std::memcmp(&x, &want, sizeof want), 0) << c.name << " out = a";
        EXPECT_EQ(std::memcmp(&y, &want, sizeof want), 0) << c.name << " out = b";
        c.op(&want, &a, &a);
        c.op(&z, &z, &z);
        EXPECT_EQ(std::memcmp(&z, &want, sizeof want), 0) << c.name << " out = a = b";
    }
    Mat4 want, x = a;
    Mat4Transpose(&want, &a);
    Mat4Transpose(&x, &x);
    EXPECT_EQ(std::memcmp(&x, &want, sizeof want), 0) << "Mat4Transpose";
    x = a;
    float d1, d2;
    ASSERT_NE(Mat4Inverse(&want, &d1, &a), nullptr);
    ASSERT_EQ(Mat4Inverse(&x, &d2, &x), &x);
    EXPECT_EQ(std::memcmp(&x, &want, sizeof want), 0) << "Mat4Inverse";
    // The in-place inverse must also report the same determinant.
    EXPECT_EQ(d1, d2);

    // QuatSquadSetup with its outputs laid over its inputs.
    const Quat q[4] = {{0, 0, 0, 1}, {0.6f, 0, 0, 0.8f}, {0, -0.6f, 0, -0.8f}, {0, 0, 0.8f, 0.6f}};
    Quat wa, wb, wc;
    QuatSquadSetup(&wa, &wb, &wc, &q[0], &q[1], &q[2], &q[3]);
    Quat io[4] = {q[0], q[1], q[2], q[3]};
    // Each output overwrites an input the setup still has to read: aOut lands on q1, bOut on q2
    // and cOut on q0. The kernel must therefore load its inputs before it stores.
    QuatSquadSetup(&io[1], &io[2], &io[0], &io[0], &io[1], &io[2], &io[3]);
    EXPECT_EQ(std::memcmp(&io[1], &wa, sizeof wa), 0) << "aOut over q1";
    EXPECT_EQ(std::memcmp(&io[2], &wb, sizeof wb), 0) << "bOut over q2";
    EXPECT_EQ(std::memcmp(&io[0], &wc, sizeof wc), 0) << "cOut over q0";
}

// ---- Odd addresses and page ends ------------------------------------------------------

// Guarded slots: each a readable page followed by an inaccessible one. An object placed
// in a slot ends exactly at the end of the readable page (or 4 bytes before it, which
// leaves 8- and 16-byte objects only 4-byte aligned), so a read or write past its end
// faults.
class GuardedSlots {
  public:
    // Eight slots cover the most objects any one case places, seven (an output and six inputs, or
    // three outputs and four inputs). Slots are reused modulo 8, so within one case no two objects
    // share a slot.
    static constexpr int kSlots = 8;
    GuardedSlots() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Maps 2 * kSlots pages and then makes every odd page inaccessible, so each readable page
        // is followed by a guard page.
        void* p = mmap(nullptr, 2 * kSlots * page_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On mmap failure base_ stays null and ok() reports it, which the test asserts before
        // using any slot.
        base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        for (int i = 0; base_ != nullptr && i < kSlots; ++i)
            mprotect(base_ + (2 * i + 1) * page_, page_, PROT_NONE);
    }
    ~GuardedSlots() {
        if (base_ != nullptr) munmap(base_, 2 * kSlots * page_);
    }
    bool ok() const { return base_ != nullptr; }
    // Each case starts again at slot 0. slack is 0 or 4 bytes, cut from the end of the readable
    // page.
    void Reset(size_t slack) { next_ = 0, slack_ = slack; }
    template <typename T>
    T* Put(const T& value) {
        // end is the start of the slot's guard page minus slack, and the object ends exactly
        // there. With 4096-byte pages, slot 1 and slack 4, a 64-byte Mat4 starts at base + 12220,
        // which is 12 modulo 16 and so only 4-byte aligned.
        char* end = base_ + (2 * next_ + 1) * page_ - slack_;
        next_ = (next_ + 1) % kSlots;
        T* p = reinterpret_cast<T*>(end - sizeof(T));
        std::memcpy(static_cast<void*>(p), &value, sizeof(T));
        return p;
    }
    template <typename T>
    T* Out() {
        // Outputs are placed the same way, filled with the sentinel, so a kernel that stores past
        // the end of its output also faults.
        T blank;
        FillSentinel(&blank);
        return Put(blank);
    }

  private:
    char* base_ = nullptr;
    size_t page_ = 0, slack_ = 0;
    int next_ = 0;
};

// Every entry is nonzero and the last column is not (0, 0, 0, 1), so transforms take the general
// path with w. Mat4Inverse of it must succeed, as its case expects the output back.
const Mat4 kM = {0.9f, 0.1f,  -0.2f, 0.01f, -0.1f, 1.1f, 0.3f, 0.02f,
                 0.2f, -0.3f, 0.8f,  0.03f, 1,     2,    3,    1.2f};
const Vec2 kV2 = {0.3f, -0.7f};
const Vec3 kV3 = {0.3f, -0.7f, 1.2f};
const Vec4 kV4 = {0.3f, -0.7f, 1.2f, 1};
const Quat kQ = {0.2f, 0.4f, 0.4f, 0.8f};
const Quat kQ2 = {0, 0.6f, 0, 0.8f};
const Plane kPl = {0, 0.6f, 0.8f, -2};
// A viewport at (10, 20), 640 by 480, with depth from 0 to 1.
const D3DVIEWPORT8 kVp = {10, 20, 640, 480, 0, 1};

using Run = void (*)(GuardedSlots&);
struct PageCase {
    const char* name;
    Run run;
};

// Every case that uses it expects the kernel to return its output pointer. As a macro it lets a
// failure report the call's text.
#define RETURNS(call, out) EXPECT_EQ(call, out)

// One case per slot, each placing every pointer argument at a page end through the slots. The
// static_assert below checks only the number of cases, not which slots they cover.
const PageCase kPageCases[] = {
    {"Vec2Transform",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec4>();
         RETURNS(Vec2Transform(o, g.Put(kV2), g.Put(kM)), o);
     }},
    {"Vec3Transform",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec4>();
         RETURNS(Vec3Transform(o, g.Put(kV3), g.Put(kM)), o);
     }},
    {"Vec4Transform",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec4>();
         RETURNS(Vec4Transform(o, g.Put(kV4), g.Put(kM)), o);
     }},
    {"Mat4Multiply",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4Multiply(o, g.Put(kM), g.Put(kM)), o);
     }},
    {"Mat4MultiplyTranspose",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4MultiplyTranspose(o, g.Put(kM), g.Put(kM)), o);
     }},
    {"Vec2TransformNormal",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec2>();
         RETURNS(Vec2TransformNormal(o, g.Put(kV2), g.Put(kM)), o);
     }},
    {"Vec3TransformNormal",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec3>();
         RETURNS(Vec3TransformNormal(o, g.Put(kV3), g.Put(kM)), o);
     }},
    {"Vec3Normalize",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec3>();
         RETURNS(Vec3Normalize(o, g.Put(kV3)), o);
     }},
    {"Vec4Normalize",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec4>();
         RETURNS(Vec4Normalize(o, g.Put(kV4)), o);
     }},
    {"Vec2TransformCoord",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec2>();
         RETURNS(Vec2TransformCoord(o, g.Put(kV2), g.Put(kM)), o);
     }},
    {"Vec3TransformCoord",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec3>();
         RETURNS(Vec3TransformCoord(o, g.Put(kV3), g.Put(kM)), o);
     }},
    {"Mat4Determinant",
     [](GuardedSlots& g) { EXPECT_TRUE(std::isfinite(Mat4Determinant(g.Put(kM)))); }},
    {"PlaneFromPointNormal",
     [](GuardedSlots& g) {
         auto o = g.Out<Plane>();
         RETURNS(PlaneFromPointNormal(o, g.Put(kV3), g.Put(kV3)), o);
     }},
    {"PlaneFromPoints",
     [](GuardedSlots& g) {
         auto o = g.Out<Plane>();
         // Three distinct points that are not collinear, so the plane has a real normal.
         RETURNS(PlaneFromPoints(o, g.Put(kV3), g.Put(Vec3{1, 0, 0}), g.Put(Vec3{0, 1, 0})), o);
     }},
    {"Vec3Project",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec3>();
         RETURNS(Vec3Project(o, g.Put(kV3), g.Put(kVp), g.Put(kM), g.Put(kM), g.Put(kM)), o);
     }},
    {"Vec3Unproject",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec3>();
         RETURNS(Vec3Unproject(o, g.Put(kV3), g.Put(kVp), g.Put(kM), g.Put(kM), g.Put(kM)), o);
     }},
    {"Vec4Cross",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec4>();
         RETURNS(Vec4Cross(o, g.Put(kV4), g.Put(kV4), g.Put(kV4)), o);
     }},
    {"Vec2Hermite",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec2>();
         RETURNS(Vec2Hermite(o, g.Put(kV2), g.Put(kV2), g.Put(kV2), g.Put(kV2), 0.3f), o);
     }},
    {"Mat4Inverse",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         // The determinant gets a slot of its own, so its 4-byte store also ends at a page end.
         auto d = g.Out<float>();
         RETURNS(Mat4Inverse(o, d, g.Put(kM)), o);
     }},
    {"QuatMultiply",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatMultiply(o, g.Put(kQ), g.Put(kQ2)), o);
     }},
    {"QuatNormalize",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatNormalize(o, g.Put(kQ)), o);
     }},
    {"PlaneNormalize",
     [](GuardedSlots& g) {
         auto o = g.Out<Plane>();
         RETURNS(PlaneNormalize(o, g.Put(kPl)), o);
     }},
    {"PlaneIntersectLine",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec3>();
         // kPl is 0.6y + 0.8z - 2 = 0. It gives -1.46 at kV3 and 5.2 at (0, 0, 9), so the segment
         // crosses the plane and the call returns o.
         RETURNS(PlaneIntersectLine(o, g.Put(kPl), g.Put(kV3), g.Put(Vec3{0, 0, 9})), o);
     }},
    {"QuatToAxisAngle",
     [](GuardedSlots& g) { QuatToAxisAngle(g.Put(kQ), g.Out<Vec3>(), g.Out<float>()); }},
    {"QuatRotationMatrix",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatRotationMatrix(o, g.Put(kM)), o);
     }},
    {"QuatRotationYawPitchRoll",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         // No pointer inputs; only the output sits at a page end.
         RETURNS(QuatRotationYawPitchRoll(o, 0.1f, 0.2f, 0.3f), o);
     }},
    {"Mat4Translation",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4Translation(o, 1, 2, 3), o);
     }},
    {"Mat4Shadow",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4Shadow(o, g.Put(kV4), g.Put(kPl)), o);
     }},
    {"Mat4Reflect",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4Reflect(o, g.Put(kPl)), o);
     }},
    {"QuatRotationAxis",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatRotationAxis(o, g.Put(kV3), 0.5f), o);
     }},
    {"Mat4RotationX",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4RotationX(o, 0.5f), o);
     }},
    {"Mat4RotationY",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4RotationY(o, 0.5f), o);
     }},
    {"Mat4RotationZ",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4RotationZ(o, 0.5f), o);
     }},
    {"Mat4Scaling",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4Scaling(o, 1, 2, 3), o);
     }},
    {"PlaneTransform",
     [](GuardedSlots& g) {
         auto o = g.Out<Plane>();
         RETURNS(PlaneTransform(o, g.Put(kPl), g.Put(kM)), o);
     }},
    {"QuatSlerp",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatSlerp(o, g.Put(kQ), g.Put(kQ2), 0.3f), o);
     }},
    {"QuatBarycentric",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatBarycentric(o, g.Put(kQ), g.Put(kQ2), g.Put(kQ), 0.3f, 0.3f), o);
     }},
    {"Mat4Transpose",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4Transpose(o, g.Put(kM)), o);
     }},
    {"Mat4RotationQuat",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4RotationQuat(o, g.Put(kQ)), o);
     }},
    {"Mat4Transformation",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4Transformation(o, g.Put(kV3), g.Put(kQ), g.Put(kV3), g.Put(kV3), g.Put(kQ2),
                                    g.Put(kV3)),
                 o);
     }},
    {"Mat4RotationYawPitchRoll",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4RotationYawPitchRoll(o, 0.1f, 0.2f, 0.3f), o);
     }},
    {"Mat4AffineTransformation",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4AffineTransformation(o, 2, g.Put(kV3), g.Put(kQ), g.Put(kV3)), o);
     }},
    {"Mat4RotationAxis",
     [](GuardedSlots& g) {
         auto o = g.Out<Mat4>();
         RETURNS(Mat4RotationAxis(o, g.Put(kV3), 0.5f), o);
     }},
    {"QuatSquad",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatSquad(o, g.Put(kQ), g.Put(kQ2), g.Put(kQ), g.Put(kQ2), 0.3f), o);
     }},
    {"QuatInverse",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatInverse(o, g.Put(kQ)), o);
     }},
    {"QuatSquadSetup",
     [](GuardedSlots& g) {
         // The three outputs each get their own sentinel-filled slot, as do the four inputs: seven
         // slots in all.
         QuatSquadSetup(g.Out<Quat>(), g.Out<Quat>(), g.Out<Quat>(), g.Put(kQ), g.Put(kQ2),
                        g.Put(kQ), g.Put(kQ2));
     }},
    {"Vec2Normalize",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec2>();
         RETURNS(Vec2Normalize(o, g.Put(kV2)), o);
     }},
    {"Vec2CatmullRom",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec2>();
         RETURNS(Vec2CatmullRom(o, g.Put(kV2), g.Put(kV2), g.Put(kV2), g.Put(kV2), 0.3f), o);
     }},
    {"Vec2Barycentric",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec2>();
         RETURNS(Vec2Barycentric(o, g.Put(kV2), g.Put(kV2), g.Put(kV2), 0.3f, 0.3f), o);
     }},
    {"Vec3Hermite",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec3>();
         RETURNS(Vec3Hermite(o, g.Put(kV3), g.Put(kV3), g.Put(kV3), g.Put(kV3), 0.3f), o);
     }},
    {"Vec3CatmullRom",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec3>();
         RETURNS(Vec3CatmullRom(o, g.Put(kV3), g.Put(kV3), g.Put(kV3), g.Put(kV3), 0.3f), o);
     }},
    {"Vec3Barycentric",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec3>();
         RETURNS(Vec3Barycentric(o, g.Put(kV3), g.Put(kV3), g.Put(kV3), 0.3f, 0.3f), o);
     }},
    {"Vec4Hermite",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec4>();
         RETURNS(Vec4Hermite(o, g.Put(kV4), g.Put(kV4), g.Put(kV4), g.Put(kV4), 0.3f), o);
     }},
    {"Vec4CatmullRom",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec4>();
         RETURNS(Vec4CatmullRom(o, g.Put(kV4), g.Put(kV4), g.Put(kV4), g.Put(kV4), 0.3f), o);
     }},
    {"Vec4Barycentric",
     [](GuardedSlots& g) {
         auto o = g.Out<Vec4>();
         RETURNS(Vec4Barycentric(o, g.Put(kV4), g.Put(kV4), g.Put(kV4), 0.3f, 0.3f), o);
     }},
    {"QuatLn",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatLn(o, g.Put(kQ)), o);
     }},
    {"QuatExp",
     [](GuardedSlots& g) {
         auto o = g.Out<Quat>();
         RETURNS(QuatExp(o, g.Put(kQ)), o);
     }},
};
static_assert(sizeof(kPageCases) / sizeof(kPageCases[0]) == MathSlotCount, "one case per slot");

#undef RETURNS

// Every case runs twice: first with each object ending exactly at a page end, then 4 bytes before
// it, where 8- and 16-byte objects are only 4-byte aligned. A load or store past an object's end
// stops the test binary with a fault rather than failing an expectation.
TEST_P(ThreeDNowTest, ArgumentsEndingAtAnUnreadablePage) {
    GuardedSlots slots;
    ASSERT_TRUE(slots.ok());
    for (size_t slack : {size_t{0}, size_t{4}}) {
        for (const PageCase& c : kPageCases) {
            SCOPED_TRACE(std::string(c.name) + (slack ? ", 4-byte aligned" : ", at the page end"));
            // Resetting before each case makes it start at slot 0 with the current slack.
            slots.Reset(slack);
            c.run(slots);
        }
    }
}

}  // namespace
