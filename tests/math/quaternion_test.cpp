// Quaternion operations under every implementation set, against double-precision
// references written here (GLM's double quaternions serve as a second oracle).
#include <array>
#include <cmath>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "expectations.h"
#include "math_test_support.h"

namespace {

// A reference quaternion or vector in double: x, y, z, w.
constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = NAN;

R4 RefOf(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Quat QuatOf(const R4& r) { return {float(r[0]), float(r[1]), float(r[2]), float(r[3])}; }
R4 Neg(const R4& a) { return {-a[0], -a[1], -a[2], -a[3]}; }
R4 Scale(const R4& a, double k) { return {a[0] * k, a[1] * k, a[2] * k, a[3] * k}; }
R4 Add(const R4& a, const R4& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
double Dot(const R4& a, const R4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Hamilton's product a b, with w last.
R4 Ham(const R4& a, const R4& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// QuatMultiply(q1, q2) is q1 followed by q2: Hamilton's q2 q1.
R4 RefMultiply(const R4& q1, const R4& q2) { return Ham(q2, q1); }
R4 RefAxis(double x, double y, double z, double angle) {
    const double k = std::sin(angle / 2) / std::sqrt(x * x + y * y + z * z);
    return {x * k, y * k, z * k, std::cos(angle / 2)};
}
R4 RefNormalize(const R4& q) { return Scale(q, 1 / std::sqrt(Dot(q, q))); }
R4 RefInverse(const R4& q) { return Scale({-q[0], -q[1], -q[2], q[3]}, 1 / Dot(q, q)); }
R4 RefLn(const R4& q) {
    const double v = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    const double k = v == 0 ? 0 : std::atan2(v, q[3]) / v;
    return {q[0] * k, q[1] * k, q[2] * k, 0};
}
R4 RefExp(const R4& q) {
    const double v = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    const double k = v == 0 ? 1 : std::sin(v) / v;
    return {q[0] * k, q[1] * k, q[2] * k, std::cos(v)};
}
R4 RefSlerp(const R4& a, R4 b, double t) {
    double d = Dot(a, b);
    if (d < 0) b = Neg(b), d = -d;
    const double theta = std::acos(std::min(d, 1.0));
    if (theta < 1e-9) return Add(Scale(a, 1 - t), Scale(b, t));
    return Scale(Add(Scale(a, std::sin((1 - t) * theta)), Scale(b, std::sin(t * theta))),
                 1 / std::sin(theta));
}
R4 RefSquad(const R4& q1, const R4& a, const R4& b, const R4& c, double t) {
    return RefSlerp(RefSlerp(q1, c, t), RefSlerp(a, b, t), 2 * t * (1 - t));
}
R4 RefBarycentric(const R4& q1, const R4& q2, const R4& q3, double f, double g) {
    return RefSlerp(RefSlerp(q1, q2, f + g), RefSlerp(q1, q3, f + g), g / (f + g));
}
R4 RefYawPitchRoll(double yaw, double pitch, double roll) {
    // Roll about Z, then pitch about X, then yaw about Y.
    return Ham(RefAxis(0, 1, 0, yaw), Ham(RefAxis(1, 0, 0, pitch), RefAxis(0, 0, 1, roll)));
}

// The row-vector rotation matrix of a unit quaternion.
Mat4 MatrixOf(const R4& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    Mat4 m = {};
    m._11 = float(1 - 2 * (y * y + z * z)), m._12 = float(2 * (x * y + z * w));
    m._13 = float(2 * (x * z - y * w)), m._21 = float(2 * (x * y - z * w));
    m._22 = float(1 - 2 * (x * x + z * z)), m._23 = float(2 * (y * z + x * w));
    m._31 = float(2 * (x * z + y * w)), m._32 = float(2 * (y * z - x * w));
    m._33 = float(1 - 2 * (x * x + y * y)), m._44 = 1;
    return m;
}

// Unit quaternions used across the tables, rounded to float.
const Quat qA = QuatOf(RefAxis(1, 2, 3, 0.9));
const Quat qB = QuatOf(RefAxis(-2, 0.5, 1, 2.4));
const Quat qC = QuatOf(RefAxis(0, 1, 0, -1.3));
const Quat qD = QuatOf(RefAxis(1, -1, 2, 3.0));      // w near 0: a trace below 0
const Quat qE = QuatOf(RefAxis(0.2, 1, -0.3, 4.0));  // w < 0
const Quat kIdentity = {0, 0, 0, 1};
Quat Q(float x, float y, float z, float w) { return {x, y, z, w}; }
Quat Negated(const Quat& q) { return {-q.x, -q.y, -q.z, -q.w}; }
R4 R(const Quat& q) { return RefOf(q); }

::testing::AssertionResult Meets(const float* got, int n, const Expect& e, MathSlot slot,
                                 MathSet set) {
    return MeetsValue(got, n, Pick(e, slot), slot, set);
}
::testing::AssertionResult Meets(const Quat& got, const Expect& e, MathSlot slot, MathSet set) {
    return Meets(&got.x, 4, e, slot, set);
}

// Runs op with a separate output, then with the output as each of the first `count`
// quaternion inputs in turn, then (when those inputs are equal) as all of them at once.
// Every run must return its output; the aliased runs must agree bit for bit.
template <typename Op>
Quat RunAliased(const Quat* in, int count, Op op) {
    const Quat* p[4] = {&in[0], &in[1], &in[2], &in[3]};
    Quat out;
    FillSentinel(&out);
    EXPECT_EQ(op(&out, p), &out);
    bool allSame = count > 1;
    for (int i = 0; i < count; ++i) {
        Quat alias = in[i];
        const Quat* q[4] = {p[0], p[1], p[2], p[3]};
        q[i] = &alias;
        EXPECT_EQ(op(&alias, q), &alias) << "output is input " << i;
        EXPECT_EQ(std::memcmp(&alias, &out, sizeof out), 0) << "output is input " << i;
        allSame = allSame && std::memcmp(&in[i], &in[0], sizeof(Quat)) == 0;
    }
    if (allSame) {
        Quat alias = in[0];
        const Quat* q[4] = {&alias, &alias, &alias, &alias};
        EXPECT_EQ(op(&alias, q), &alias) << "output is every input";
        EXPECT_EQ(std::memcmp(&alias, &out, sizeof out), 0) << "output is every input";
    }
    return out;
}

class QuaternionTest : public MathSetTest {};

// ---- Construction: from an axis, from yaw/pitch/roll, from a matrix ----------------

struct BuildCase {
    const char* name;
    MathSlot slot;
    Vec3 v;       // QuatRotationAxis: the axis; QuatRotationYawPitchRoll: yaw, pitch, roll
    float angle;  // QuatRotationAxis
    Mat4 m;       // QuatRotationMatrix
    Expect expect;
    bool eitherSign;  // q and -q are both right (w >= 0 required when the trace is positive)
};

Mat4 WithJunk(Mat4 m) {  // elements outside the 3 x 3 block must not matter
    m._14 = 7, m._24 = -2, m._34 = 0.5f, m._41 = -3, m._42 = 9, m._43 = 1, m._44 = 0;
    return m;
}

const Mat4 kIdentityM = MatrixOf({0, 0, 0, 1});
constexpr float kH = 0.70710678f;

BuildCase Axis(const char* name, Vec3 axis, float angle, Expect e) {
    return {name, MathSlot_QuatRotationAxis, axis, angle, {}, e, false};
}
BuildCase Ypr(const char* name, float yaw, float pitch, float roll, Expect e) {
    return {name, MathSlot_QuatRotationYawPitchRoll, {yaw, pitch, roll}, 0, {}, e, false};
}
BuildCase FromMatrix(const char* name, const Mat4& m, Expect e, bool eitherSign = false) {
    return {name, MathSlot_QuatRotationMatrix, {}, 0, m, e, eitherSign};
}

const BuildCase kBuild[] = {
    Axis("AxisIsNormalised", {0, 0, 2}, float(kPi / 2), E(Near({0, 0, 0.70710678, 0.70710678}))),
    Axis("AxisGeneral", {1, 2, 3}, 0.7f, E(Near(RefAxis(1, 2, 3, 0.7f)))),
    Axis("AxisNegativeAngle", {-1, 0.5f, -2}, -2.5f, E(Near(RefAxis(-1, 0.5, -2, -2.5)))),
    Axis("AxisZero", {0, 0, 0}, 1.0f, E(Exact({0, 0, 0, std::cos(0.5)}))),
    Ypr("YprMixed", 0.3f, -0.7f, 1.1f, E(Near(RefYawPitchRoll(0.3f, -0.7f, 1.1f)))),
    Ypr("YprLarge", 2.5f, 1.2f, -3.0f, E(Near(RefYawPitchRoll(2.5f, 1.2f, -3.0f)))),
    Ypr("YprYawOnly", -1, 0, 0, E(Near(RefAxis(0, 1, 0, -1)))),
    Ypr("YprZero", 0, 0, 0, E(Exact({0, 0, 0, 1}))),
    FromMatrix("MatrixIdentity", kIdentityM, E(Exact({0, 0, 0, 1}))),
    FromMatrix("MatrixHalfTurnZ", MatrixOf({0, 0, 1, 0}), E(Exact({0, 0, 1, 0}))),
    // _11 = _22: the tie keeps x, which comes out positive (choosing y would flip both).
    FromMatrix("MatrixTieKeepsLowerIndex", MatrixOf({kH, -kH, 0, 0}), E(Near({kH, -kH, 0, 0}))),
    // Not a rotation: still the same formulas (trace 0 takes the x branch).
    FromMatrix("MatrixZero", {}, E(Exact({0.5, 0, 0, 0}))),
    FromMatrix("MatrixA", MatrixOf(R(qA)), E(Near(R(qA))), true),
    FromMatrix("MatrixB", WithJunk(MatrixOf(R(qB))), E(Near(R(qB))), true),
    FromMatrix("MatrixC", MatrixOf(R(qC)), E(Near(R(qC))), true),
    FromMatrix("MatrixD", MatrixOf(R(qD)), E(Near(R(qD))), true),
    FromMatrix("MatrixE", MatrixOf(R(qE)), E(Near(R(qE))), true),
    FromMatrix("MatrixNearHalfTurnX", MatrixOf(RefAxis(1, 0.1, 0, 3.1)),
               E(Near(RefAxis(1, 0.1, 0, 3.1))), true),
    FromMatrix("MatrixNearHalfTurnY", MatrixOf(RefAxis(0.1, 1, -0.2, -3.0)),
               E(Near(RefAxis(0.1, 1, -0.2, -3.0))), true),
};

TEST_P(QuaternionTest, Build) {
    for (const BuildCase& c : kBuild) {
        SCOPED_TRACE(c.name);
        Quat out;
        FillSentinel(&out);
        Quat* r = nullptr;
        if (c.slot == MathSlot_QuatRotationAxis) r = QuatRotationAxis(&out, &c.v, c.angle);
        if (c.slot == MathSlot_QuatRotationYawPitchRoll)
            r = QuatRotationYawPitchRoll(&out, c.v.x, c.v.y, c.v.z);
        if (c.slot == MathSlot_QuatRotationMatrix) r = QuatRotationMatrix(&out, &c.m);
        EXPECT_EQ(r, &out);
        Expect e = c.expect;
        if (c.eitherSign && Dot(RefOf(out), e.want.v) < 0) e.want.v = Neg(e.want.v);
        EXPECT_TRUE(Meets(out, e, c.slot, Set()));
        if (c.eitherSign && c.m._11 + c.m._22 + c.m._33 > 0) {
            EXPECT_GE(out.w, 0);
        }
    }
}

// ---- Axis and angle, with either output absent --------------------------------------

struct AxisAngleCase {
    const char* name;
    Quat q;
    Expect axis;   // x, y, z of the reference
    Expect angle;  // the reference in component 0
};

R4 RefAxisOf(const Quat& q) {
    const double n = std::sqrt(Dot(R(q), R(q)));
    return {q.x / n, q.y / n, q.z / n, 0};
}

const AxisAngleCase kAxisAngle[] = {
    {"Unit", Q(0.6f, 0, 0, 0.8f), E(Near({0.6, 0, 0})), E(Near({2 * std::acos(0.8f)}))},
    {"General", Q(0.3f, 0.1f, -0.2f, 0.9f), E(Near(RefAxisOf(Q(0.3f, 0.1f, -0.2f, 0.9f)))),
     E(Near({2 * std::acos(0.9f)}))},
    {"Identity", Q(0, 0, 0, 1), E(Exact({0, 0, 0})), E(Exact({0}))},
    {"Zero", Q(0, 0, 0, 0), E(Exact({1, 0, 0})), E(Exact({0}))},
    {"Tiny", Q(1e-20f, 0, 0, 0), E(Exact({1, 0, 0})), E(Exact({0}))},
    {"HalfTurnNonUnit", Q(2, 0, 0, 0), E(Near({1, 0, 0})), E(Near({kPi}))},
    // |w| > 1 lies outside the arc cosine: NaN, where the 3DNow! kernel answers 0.
    {"WAboveOne", Q(0, 0, 0, 2), E(Exact({0, 0, 0})), E(Near({kNaN}), k3DNow, Near({0}))},
};

TEST_P(QuaternionTest, ToAxisAngle) {
    const MathSlot slot = MathSlot_QuatToAxisAngle;
    for (const AxisAngleCase& c : kAxisAngle) {
        SCOPED_TRACE(c.name);
        Vec3 axis;
        float angle;
        QuatToAxisAngle(&c.q, &axis, &angle);
        EXPECT_TRUE(Meets(&axis.x, 3, c.axis, slot, Set()));
        EXPECT_TRUE(Meets(&angle, 1, c.angle, slot, Set()));
        // Each output alone gives the same value; both absent is allowed.
        Vec3 axisOnly;
        float angleOnly;
        QuatToAxisAngle(&c.q, &axisOnly, nullptr);
        QuatToAxisAngle(&c.q, nullptr, &angleOnly);
        QuatToAxisAngle(&c.q, nullptr, nullptr);
        EXPECT_EQ(std::memcmp(&axisOnly, &axis, sizeof axis), 0);
        EXPECT_EQ(std::memcmp(&angleOnly, &angle, sizeof angle), 0);
    }
}

// ---- One-quaternion operations: normalise, inverse, logarithm, exponential ----------

struct UnaryCase {
    const char* name;
    MathSlot slot;
    Quat q;
    Expect expect;
};

const Quat kGeneral = {1, 2, 3, 4};

const UnaryCase kUnary[] = {
    {"NormalizeGeneral", MathSlot_QuatNormalize, kGeneral, E(Near(RefNormalize(R(kGeneral))))},
    // Squared length within 2^-23 of 1: copied unchanged by portable code.
    {"NormalizeNearUnit", MathSlot_QuatNormalize, Q(0.6f, 0.8000001f, 0, 0),
     E(Exact({0.6f, 0.8000001f, 0, 0}))},
    {"NormalizeJustAboveSmallest", MathSlot_QuatNormalize, Q(1e-19f, 1e-19f, 0, 0),
     E(Near({0.70710678, 0.70710678, 0, 0}))},
    // The SSE set has no zero guard here; 3DNow! masks to zero like portable code.
    {"NormalizeZero", MathSlot_QuatNormalize, Q(0, 0, 0, 0),
     E(Exact({0, 0, 0, 0}), kSSE, kNonFinite)},
    {"NormalizeBelowSmallest", MathSlot_QuatNormalize, Q(1e-20f, 0, 0, 0),
     E(Exact({0, 0, 0, 0}), kSSE, kUndefined)},
    {"InverseUnitIsConjugate", MathSlot_QuatInverse, Q(0.6f, 0, 0, 0.8f),
     E(Exact({-0.6f, 0, 0, 0.8f}))},
    {"InverseGeneral", MathSlot_QuatInverse, kGeneral, E(Near(RefInverse(R(kGeneral))))},
    {"InverseScalar", MathSlot_QuatInverse, Q(0, 0, 0, 2), E(Near({0, 0, 0, 0.5}))},
    {"InverseAboveCutoff", MathSlot_QuatInverse, Q(1e-9f, 0, 0, 0), E(Near({-1e9f, 0, 0, 0}))},
    // Portable code cuts off at |q|^2 = 2^-63; the SIMD sets invert down to 2^-126 or 0.
    {"InverseBelowCutoff", MathSlot_QuatInverse, Q(1e-10f, 0, 0, 0),
     E(Exact({0, 0, 0, 0}), kSSE | k3DNow, Near({-1e10f, 0, 0, 0}))},
    {"InverseZero", MathSlot_QuatInverse, Q(0, 0, 0, 0), E(Exact({0, 0, 0, 0}), kSSE, kNonFinite)},
    {"LnIdentity", MathSlot_QuatLn, Q(0, 0, 0, 1), E(Exact({0, 0, 0, 0}))},
    {"LnUnit", MathSlot_QuatLn, qA, E(Near(RefLn(R(qA))))},
    {"LnObtuse", MathSlot_QuatLn, qE, E(Near(RefLn(R(qE))))},
    {"LnWAboveOneCopies", MathSlot_QuatLn, Q(0.1f, 0.2f, 0.3f, 1.5f),
     E(Exact({0.1f, 0.2f, 0.3f, 0}))},
    {"LnMinusOne", MathSlot_QuatLn, Q(0, 0, 0, -1), E(Exact({0, 0, 0, 0}))},
    {"LnWBelowMinusOne", MathSlot_QuatLn, Q(0.1f, 0, 0, -1.5f),
     E(Near({kNaN, kNaN, kNaN, 0}), k3DNow, Near({0.1f, 0, 0, 0}))},
    {"ExpZeroVector", MathSlot_QuatExp, Q(0, 0, 0, 5), E(Exact({0, 0, 0, 1}))},
    {"ExpPure", MathSlot_QuatExp, Q(0.3f, -0.4f, 1.2f, 0), E(Near(RefExp({0.3f, -0.4f, 1.2f, 0})))},
    {"ExpIgnoresW", MathSlot_QuatExp, Q(0.3f, -0.4f, 1.2f, 9),
     E(Near(RefExp({0.3f, -0.4f, 1.2f})))},
    {"ExpTinyCopies", MathSlot_QuatExp, Q(1e-8f, 0, 0, 0), E(Exact({1e-8f, 0, 0, 1}))},
    // sin(theta) vanishes at pi too, but there the vector part must vanish with it.
    {"ExpHalfTurn", MathSlot_QuatExp, Q(float(kPi), 0, 0, 0), E(Near(RefExp({float(kPi)})))},
};

Quat* CallUnary(MathSlot slot, Quat* out, const Quat* q) {
    switch (slot) {
        case MathSlot_QuatNormalize: return QuatNormalize(out, q);
        case MathSlot_QuatInverse: return QuatInverse(out, q);
        case MathSlot_QuatLn: return QuatLn(out, q);
        default: return QuatExp(out, q);
    }
}

TEST_P(QuaternionTest, Unary) {
    for (const UnaryCase& c : kUnary) {
        SCOPED_TRACE(c.name);
        const Quat in[4] = {c.q};
        const Quat out = RunAliased(
            in, 1, [&](Quat* o, const Quat* const* q) { return CallUnary(c.slot, o, q[0]); });
        EXPECT_TRUE(Meets(out, c.expect, c.slot, Set()));
    }
}

// ---- Product and spherical interpolation ---------------------------------------------

struct BinaryCase {
    const char* name;
    MathSlot slot;
    Quat q1, q2;
    float t;  // QuatSlerp
    Expect expect;
};

const Quat kOther = {-2, 0.5f, 1, 3};
const float kCosNear = 0.999995f;  // inside the 3DNow! linear window, outside portable's
const Quat kNearA = {std::sqrt(1 - kCosNear * kCosNear), 0, 0, kCosNear};
const Quat kObtuse = QuatOf(RefAxis(1, 0, 0, 4.0));  // w < 0

const BinaryCase kBinary[] = {
    {"MultiplyUnit", MathSlot_QuatMultiply, qA, qB, 0, E(Near(RefMultiply(R(qA), R(qB))))},
    {"MultiplyNonUnit", MathSlot_QuatMultiply, kGeneral, kOther, 0,
     E(Near(RefMultiply(R(kGeneral), R(kOther))))},
    {"MultiplyByIdentity", MathSlot_QuatMultiply, kIdentity, qC, 0, E(Exact(R(qC)))},
    {"MultiplyByConjugate", MathSlot_QuatMultiply, qA, Q(-qA.x, -qA.y, -qA.z, qA.w), 0,
     E(Near({0, 0, 0, 1}))},
    {"MultiplySquare", MathSlot_QuatMultiply, qB, qB, 0, E(Near(RefMultiply(R(qB), R(qB))))},
    // Dot exactly 0 here too: 3DNow! negates q2.
    {"SlerpQuarterTurn", MathSlot_QuatSlerp, kIdentity, Q(0, 0, 1, 0), 0.5f,
     E(Near({0, 0, kH, kH}), k3DNow, Near({0, 0, -kH, kH}))},
    {"SlerpGeneral", MathSlot_QuatSlerp, qA, qB, 0.25f, E(Near(RefSlerp(R(qA), R(qB), 0.25f)))},
    {"SlerpExtrapolates", MathSlot_QuatSlerp, qA, qC, 1.5f, E(Near(RefSlerp(R(qA), R(qC), 1.5)))},
    {"SlerpBackwards", MathSlot_QuatSlerp, qC, qD, -0.5f, E(Near(RefSlerp(R(qC), R(qD), -0.5)))},
    {"SlerpAtZero", MathSlot_QuatSlerp, qB, qD, 0, E(Near(R(qB)))},
    {"SlerpSame", MathSlot_QuatSlerp, qD, qD, 0.7f, E(Near(R(qD)))},
    {"SlerpOppositeIsQ1", MathSlot_QuatSlerp, qA, Negated(qA), 0.3f, E(Near(R(qA)))},
    // Opposite hemispheres: the shorter arc ends at -q2.
    {"SlerpOppositeEndsAtMinusQ2", MathSlot_QuatSlerp, kIdentity, kObtuse, 1,
     E(Near(Neg(R(kObtuse))))},
    {"SlerpObtuse", MathSlot_QuatSlerp, kIdentity, kObtuse, 0.4f,
     E(Near(RefSlerp(R(kIdentity), R(kObtuse), 0.4f)))},
    // Dot exactly 0: portable code keeps q2's sign; 3DNow! negates it.
    {"SlerpDotZero", MathSlot_QuatSlerp, kIdentity, Q(1, 0, 0, 0), 0.5f,
     E(Near({kH, 0, 0, kH}), k3DNow, Near({-kH, 0, 0, kH}))},
    {"SlerpNearlyParallel", MathSlot_QuatSlerp, kIdentity, kNearA, 0.5f,
     E(Near(RefSlerp(R(kIdentity), R(kNearA), 0.5)))},
    {"SlerpParallelWithin2e-23", MathSlot_QuatSlerp, kIdentity, Q(1e-4f, 0, 0, 1), 0.5f,
     E(Near({5e-5f, 0, 0, 1}))},
};

TEST_P(QuaternionTest, Binary) {
    for (const BinaryCase& c : kBinary) {
        SCOPED_TRACE(c.name);
        const Quat in[4] = {c.q1, c.q2};
        const Quat out = RunAliased(in, 2, [&](Quat* o, const Quat* const* q) {
            return c.slot == MathSlot_QuatMultiply ? QuatMultiply(o, q[0], q[1])
                                                   : QuatSlerp(o, q[0], q[1], c.t);
        });
        EXPECT_TRUE(Meets(out, c.expect, c.slot, Set()));
    }
}

// ---- Squad and barycentric interpolation ---------------------------------------------

struct InterpolationCase {
    const char* name;
    MathSlot slot;
    Quat q[4];   // QuatSquad: q1, a, b, c; QuatBarycentric: q1, q2, q3
    float f, g;  // QuatSquad: t = f; QuatBarycentric: f, g
    Expect expect;
};

InterpolationCase Squad(const char* name, Quat q1, Quat a, Quat b, Quat c, float t, Expect e) {
    return {name, MathSlot_QuatSquad, {q1, a, b, c}, t, 0, e};
}
InterpolationCase Bary(const char* name, Quat q1, Quat q2, Quat q3, float f, float g, Expect e) {
    return {name, MathSlot_QuatBarycentric, {q1, q2, q3}, f, g, e};
}

const InterpolationCase kInterpolation[] = {
    Squad("SquadStart", qA, qB, qC, qD, 0, E(Near(R(qA)))),
    Squad("SquadEnd", qA, qB, qC, qD, 1, E(Near(R(qD)))),
    Squad("SquadEndOppositeHemisphere", kIdentity, qB, qC, kObtuse, 1, E(Near(Neg(R(kObtuse))))),
    Squad("SquadMiddle", qA, qB, qC, qD, 0.4f, E(Near(RefSquad(R(qA), R(qB), R(qC), R(qD), 0.4f)))),
    Bary("BarycentricGeneral", qA, qB, qC, 0.3f, 0.4f,
         E(Near(RefBarycentric(R(qA), R(qB), R(qC), 0.3f, 0.4f)))),
    Bary("BarycentricAtQ2", qA, qB, qC, 1, 0, E(Near(R(qB)))),
    Bary("BarycentricAtQ3", qA, qB, qC, 0, 1, E(Near(R(qC)))),
    Bary("BarycentricZeroWeights", qA, qB, qC, 0, 0, E(Exact(R(qA)))),
    // f + g = 0 with g nonzero: portable code returns q1; 3DNow! divides by the estimate of
    // 1/0 and defines no result.
    Bary("BarycentricWeightsCancel", qA, qB, qC, 0.5f, -0.5f, E(Exact(R(qA)), k3DNow, kUndefined)),
};

TEST_P(QuaternionTest, Interpolation) {
    for (const InterpolationCase& c : kInterpolation) {
        SCOPED_TRACE(c.name);
        const bool squad = c.slot == MathSlot_QuatSquad;
        const Quat out = RunAliased(c.q, squad ? 4 : 3, [&](Quat* o, const Quat* const* q) {
            return squad ? QuatSquad(o, q[0], q[1], q[2], q[3], c.f)
                         : QuatBarycentric(o, q[0], q[1], q[2], c.f, c.g);
        });
        EXPECT_TRUE(Meets(out, c.expect, c.slot, Set()));
    }
}

// ---- Squad control points --------------------------------------------------------------

struct SetupRef {
    R4 a, b, c;
};

SetupRef RefSquadSetup(R4 q0, R4 q1, R4 q2, R4 q3) {
    auto align = [](const R4& to, R4* q) {
        if (Dot(Add(*q, Neg(to)), Add(*q, Neg(to))) > Dot(Add(*q, to), Add(*q, to))) *q = Neg(*q);
    };
    align(q1, &q0);
    align(q1, &q2);
    align(q2, &q3);
    auto control = [](const R4& prev, const R4& q, const R4& next) {
        const R4 inv = RefInverse(q);
        const R4 sum = Add(RefLn(RefMultiply(inv, prev)), RefLn(RefMultiply(inv, next)));
        return RefMultiply(q, RefExp(Scale(sum, -0.25)));
    };
    return {control(q0, q1, q2), control(q1, q2, q3), q2};
}

struct SetupCase {
    const char* name;
    Quat q[4];
};

const SetupCase kSetup[] = {
    {"General", {qA, qB, qC, qD}},
    {"FlipsQ0AndQ3", {Negated(qB), qA, qC, Negated(qC)}},
    {"FlipsQ2ThenQ3", {qC, qD, qB, qA}},
    // q2 = -q1 with q0 = q3 = q1: c is q1 again and every logarithm is zero.
    {"AllOneRotation", {qA, qA, Negated(qA), qA}},
};

TEST_P(QuaternionTest, SquadSetup) {
    const MathSlot slot = MathSlot_QuatSquadSetup;
    for (const SetupCase& c : kSetup) {
        SCOPED_TRACE(c.name);
        const SetupRef want = RefSquadSetup(R(c.q[0]), R(c.q[1]), R(c.q[2]), R(c.q[3]));
        Quat out[3];
        QuatSquadSetup(&out[0], &out[1], &out[2], &c.q[0], &c.q[1], &c.q[2], &c.q[3]);
        EXPECT_TRUE(Meets(out[0], E(Near(want.a)), slot, Set()));
        EXPECT_TRUE(Meets(out[1], E(Near(want.b)), slot, Set()));
        EXPECT_TRUE(Meets(out[2], E(Near(want.c)), slot, Set()));
        // Each output laid over each input: the inputs are read before anything is written.
        for (int o = 0; o < 3; ++o)
            for (int i = 0; i < 4; ++i) {
                Quat q[4] = {c.q[0], c.q[1], c.q[2], c.q[3]};
                Quat got[3];
                Quat* dst[3] = {&got[0], &got[1], &got[2]};
                dst[o] = &q[i];
                QuatSquadSetup(dst[0], dst[1], dst[2], &q[0], &q[1], &q[2], &q[3]);
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(std::memcmp(dst[k], &out[k], sizeof(Quat)), 0)
                        << "output " << k << " with output " << o << " over input " << i;
            }
    }
    // The segment's own ends: squad over the set-up points starts at q1 and ends at c.
    Quat a, b, c;
    QuatSquadSetup(&a, &b, &c, &qA, &qB, &qC, &qD);
    Quat start, end;
    QuatSquad(&start, &qB, &a, &b, &c, 0);
    QuatSquad(&end, &qB, &a, &b, &c, 1);
    EXPECT_TRUE(Meets(start, E(Near(R(qB))), slot, Set()));
    EXPECT_TRUE(Meets(end, E(Near(R(c))), slot, Set()));
}

// ---- GLM as a second oracle ------------------------------------------------------------

glm::dquat Glm(const Quat& q) { return glm::dquat(q.w, q.x, q.y, q.z); }
R4 FromGlm(const glm::dquat& q) { return {q.x, q.y, q.z, q.w}; }

TEST_P(QuaternionTest, AgreesWithGlm) {
    const Quat qs[] = {qA, qB, qC, qD, qE};
    for (const Quat& p : qs)
        for (const Quat& q : qs) {
            // GLM multiplies as Hamilton; q1 followed by q2 is q2 * q1 there.
            Quat product;
            QuatMultiply(&product, &p, &q);
            EXPECT_TRUE(
                Meets(product, E(Near(FromGlm(Glm(q) * Glm(p)))), MathSlot_QuatMultiply, Set()));
            // GLM's slerp also takes the shorter arc.
            Quat mid;
            QuatSlerp(&mid, &p, &q, 0.3f);
            EXPECT_TRUE(Meets(mid, E(Near(FromGlm(glm::slerp(Glm(p), Glm(q), 0.3)))),
                              MathSlot_QuatSlerp, Set()));
        }
    for (const Quat& q : qs) {
        // GLM's column-vector matrix, stored column by column, is our row-vector matrix.
        const glm::dmat3 g = glm::mat3_cast(Glm(q));
        Mat4 m = {};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) (&m._11)[4 * r + c] = float(g[r][c]);
        m._44 = 1;
        Quat back;
        QuatRotationMatrix(&back, &m);
        R4 want = FromGlm(glm::quat_cast(g));
        if (Dot(RefOf(back), want) < 0) want = Neg(want);
        EXPECT_TRUE(Meets(back, E(Near(want)), MathSlot_QuatRotationMatrix, Set()));
    }
    const Vec3 axis = {0.3f, -1.2f, 0.5f};
    Quat fromAxis;
    QuatRotationAxis(&fromAxis, &axis, 1.7f);
    const glm::dquat g =
        glm::angleAxis(double(1.7f), glm::normalize(glm::dvec3(0.3f, -1.2f, 0.5f)));
    EXPECT_TRUE(Meets(fromAxis, E(Near(FromGlm(g))), MathSlot_QuatRotationAxis, Set()));
}

INSTANTIATE_MATH_SETS(QuaternionTest);

}  // namespace
