// Vector operations under every implementation set, against double-precision references
// written here (independent forms of the same formulas), with the output aliased to each
// same-type input as well.
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "math_test_support.h"

namespace {

class VectorTest : public MathSetTest {};
INSTANTIATE_MATH_SETS(VectorTest);

template <typename V>
constexpr int kDim = sizeof(V) / sizeof(float);

// Test data is written with four components; the smaller types use the first ones.
using F4 = std::array<float, 4>;
using D4 = std::array<double, 4>;

template <typename V>
V Make(const F4& a) {
    V v;
    std::memcpy(&v, a.data(), sizeof(V));
    return v;
}
template <typename V>
const float* Floats(const V& v) {
    return reinterpret_cast<const float*>(&v);
}

// The implementation the live table holds for a slot: "portable", "x86", "SSE", "3DNow!"...
bool SlotHolds(MathSlot slot, const char* label) {
    return std::strcmp(MathSlotImplementation(slot), label) == 0;
}

// Runs op with a separate, sentinel-filled output, checks the result and the returned
// pointer, then runs it again with the output aliased to each same-type input in turn: the
// same bits must come out.
template <typename Out, size_t K, typename Op, typename Check>
void RunCase(const std::string& what, const std::array<Out, K>& same, Op op, Check check) {
    SCOPED_TRACE(what);
    Out out;
    FillSentinel(&out);
    std::array<Out, K> in = same;
    EXPECT_EQ(op(&out, in.data()), &out);
    EXPECT_TRUE(check(Floats(out)));
    for (size_t k = 0; k < K; ++k) {
        std::array<Out, K> aliased = same;
        EXPECT_EQ(op(&aliased[k], aliased.data()), &aliased[k]);
        EXPECT_EQ(std::memcmp(&aliased[k], &out, sizeof(Out)), 0)
            << "output aliased to input " << k << " gives another result";
    }
}

auto Near(const D4& want, int n, Tolerance tol) {
    return [=](const float* got) { return NearRefN(got, want.data(), n, tol); };
}

// Near the reference, and when exact is set also equal to it rounded to float.
auto NearOrExact(const D4& want, int n, Tolerance tol, bool exact) {
    return [=](const float* got) {
        auto r = NearRefN(got, want.data(), n, tol);
        if (!r || !exact) return r;
        for (int i = 0; i < n; ++i)
            if (got[i] != static_cast<float>(want[i]))
                return ::testing::AssertionFailure()
                       << "component " << i << " is " << got[i] << ", want exactly "
                       << static_cast<float>(want[i]);
        return ::testing::AssertionSuccess();
    };
}

// ---- Hermite and Catmull-Rom --------------------------------------------------------------

struct CubicCase {
    const char* name;
    F4 in[4];
    float s;
};

constexpr F4 kA = {1, 2, 3, 4}, kB = {-1, 0.5f, 2, -3}, kC = {5, -6, 7, 8}, kD = {0.25f, 1, -2, 3};
constexpr F4 kE = {-12.5f, 3e-3f, 17, 0}, kF = {0, -9.75f, 0.125f, 10};

constexpr CubicCase kCubicCases[] = {
    {"s = 0", {kA, kB, kC, kD}, 0.0f},           {"s = 1", {kA, kB, kC, kD}, 1.0f},
    {"middle", {kA, kB, kC, kD}, 0.5f},          {"mixed magnitudes", {kE, kF, kB, kC}, 0.3f},
    {"beyond the end", {kD, kC, kB, kA}, 1.75f}, {"before the start", {kF, kA, kE, kD}, -0.6f},
};

// Hermite as the cubic a s^3 + b s^2 + c s + d with d = p1, c = t1.
double HermiteRef(double p1, double t1, double p2, double t2, double s) {
    const double a = 2 * (p1 - p2) + t1 + t2, b = 3 * (p2 - p1) - 2 * t1 - t2;
    return ((a * s + b) * s + t1) * s + p1;
}
// Catmull-Rom in its matrix form.
double CatmullRomRef(double p0, double p1, double p2, double p3, double s) {
    return 0.5 * (2 * p1 + (p2 - p0) * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * s * s +
                  (3 * p1 - p0 - 3 * p2 + p3) * s * s * s);
}

template <typename V>
void RunCubic(MathSlot slot, MathSet set,
              V* (*fn)(V*, const V*, const V*, const V*, const V*, float), bool catmullRom) {
    SCOPED_TRACE(MathSlotName(slot));
    for (const auto& c : kCubicCases) {
        D4 want{};
        // The terms: every input times the largest weight's terms (at most 2 + 5 s^2 +
        // 3 |s|^3 + |s| in either spline, as the reference in math_references.cpp counts them).
        const double s1 = std::fabs(c.s), weights = 2 + s1 + 5 * s1 * s1 + 3 * s1 * s1 * s1;
        double terms = 0;
        for (int i = 0; i < kDim<V>; ++i) {
            const double x[4] = {c.in[0][i], c.in[1][i], c.in[2][i], c.in[3][i]};
            want[i] = catmullRom ? CatmullRomRef(x[0], x[1], x[2], x[3], c.s)
                                 : HermiteRef(x[0], x[1], x[2], x[3], c.s);
            for (double e : x) terms = std::max(terms, weights * std::fabs(e));
        }
        Tolerance tol = MathTolerance(slot, set);
        tol.terms = terms;
        // The ends are exact in the portable code (the weights are 0 and 1 there).
        const bool exact = (c.s == 0 || c.s == 1) && SlotHolds(slot, "portable");
        const std::array<V, 4> in = {Make<V>(c.in[0]), Make<V>(c.in[1]), Make<V>(c.in[2]),
                                     Make<V>(c.in[3])};
        const float s = c.s;
        RunCase(
            c.name, in, [&](V* o, const V* x) { return fn(o, &x[0], &x[1], &x[2], &x[3], s); },
            NearOrExact(want, kDim<V>, tol, exact));
    }
}

TEST_P(VectorTest, Hermite) {
    RunCubic(MathSlot_Vec2Hermite, Set(), Vec2Hermite, false);
    RunCubic(MathSlot_Vec3Hermite, Set(), Vec3Hermite, false);
    RunCubic(MathSlot_Vec4Hermite, Set(), Vec4Hermite, false);
}

TEST_P(VectorTest, CatmullRom) {
    RunCubic(MathSlot_Vec2CatmullRom, Set(), Vec2CatmullRom, true);
    RunCubic(MathSlot_Vec3CatmullRom, Set(), Vec3CatmullRom, true);
    RunCubic(MathSlot_Vec4CatmullRom, Set(), Vec4CatmullRom, true);
}

// ---- Barycentric --------------------------------------------------------------------------

struct BaryCase {
    const char* name;
    float f, g;
};

constexpr BaryCase kBaryCases[] = {
    {"f = g = 0 gives v1", 0, 0}, {"f = 1 gives v2", 1, 0},       {"g = 1 gives v3", 0, 1},
    {"inside", 0.2f, 0.3f},       {"extrapolated", -0.5f, 1.25f},
};

template <typename V>
void RunBarycentric(MathSlot slot, MathSet set,
                    V* (*fn)(V*, const V*, const V*, const V*, float, float)) {
    SCOPED_TRACE(MathSlotName(slot));
    for (const auto& c : kBaryCases) {
        D4 want{};
        for (int i = 0; i < kDim<V>; ++i)
            want[i] = (1.0 - c.f - c.g) * kE[i] + double(c.f) * kC[i] + double(c.g) * kB[i];
        const bool exact = c.f == 0 && c.g == 0 && SlotHolds(slot, "portable");
        const std::array<V, 3> in = {Make<V>(kE), Make<V>(kC), Make<V>(kB)};
        RunCase(
            c.name, in, [&](V* o, const V* x) { return fn(o, &x[0], &x[1], &x[2], c.f, c.g); },
            NearOrExact(want, kDim<V>, MathTolerance(slot, set), exact));
    }
}

TEST_P(VectorTest, Barycentric) {
    RunBarycentric(MathSlot_Vec2Barycentric, Set(), Vec2Barycentric);
    RunBarycentric(MathSlot_Vec3Barycentric, Set(), Vec3Barycentric);
    RunBarycentric(MathSlot_Vec4Barycentric, Set(), Vec4Barycentric);
}

// ---- Transformation by a matrix -------------------------------------------------------------

struct NamedMatrix {
    const char* name;
    Mat4 m;
};

constexpr NamedMatrix kMatrices[] = {
    {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {"translation", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}},
    {"affine", {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 0.5f, 0, 1, -2, 3, 1}},
    {"perspective", {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.010101f, 1, 0, 0, -1.010101f, 0}},
    {"general",
     {0.5f, -1.25f, 2, 0.125f, 3, 0.75f, -0.5f, -0.25f, -1.5f, 2.5f, 1, 0.375f, 4, -3, 0.25f, 2}},
};

constexpr F4 kTransformInputs[] = {{1, 2, 3, 0}, {-0.5f, 0.25f, 4, 1}, {3, -7, 0.5f, 2}};

// (the first n components of v, zeros, then h in the fourth place) x m, in double. With
// n = 4, v's own w is used.
D4 RowTimes(const F4& v, int n, double h, const Mat4& m) {
    const float* e = &m._11;
    double x[4] = {0, 0, 0, h};
    for (int i = 0; i < n; ++i) x[i] = v[i];
    D4 r{};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) r[c] += x[k] * e[k * 4 + c];
    return r;
}

enum class Kind { Point, Coord, Normal };

// One transform operation: out = fn(v, m). In and Out are the vector types.
template <typename Out, typename In>
void RunTransform(MathSlot slot, MathSet set, Out* (*fn)(Out*, const In*, const Mat4*), Kind kind) {
    SCOPED_TRACE(MathSlotName(slot));
    for (const auto& nm : kMatrices)
        for (const auto& v : kTransformInputs) {
            const int n = kDim<In>;
            D4 want = RowTimes(v, n, kind == Kind::Normal ? 0.0 : 1.0, nm.m);
            // w = 0 (a Vec2 under a perspective) has its own test below.
            if (kind == Kind::Coord && want[3] == 0) continue;
            if (kind == Kind::Coord)
                for (int i = 0; i < 3; ++i) want[i] /= want[3];
            const Mat4 m = nm.m;
            const In in = Make<In>(v);
            const auto check = Near(want, kDim<Out>, MathTolerance(slot, set));
            const std::string what = std::string(nm.name) + " " + std::to_string(v[0]);
            if constexpr (std::is_same_v<In, Out>)
                RunCase(
                    what, std::array<Out, 1>{in},
                    [&](Out* o, const Out* x) { return fn(o, &x[0], &m); }, check);
            else
                RunCase(
                    what, std::array<Out, 0>{}, [&](Out* o, const Out*) { return fn(o, &in, &m); },
                    check);
        }
}

TEST_P(VectorTest, Transform) {
    RunTransform(MathSlot_Vec2Transform, Set(), Vec2Transform, Kind::Point);
    RunTransform(MathSlot_Vec3Transform, Set(), Vec3Transform, Kind::Point);
    RunTransform(MathSlot_Vec4Transform, Set(), Vec4Transform, Kind::Point);
    RunTransform(MathSlot_Vec2TransformCoord, Set(), Vec2TransformCoord, Kind::Coord);
    RunTransform(MathSlot_Vec3TransformCoord, Set(), Vec3TransformCoord, Kind::Coord);
    RunTransform(MathSlot_Vec2TransformNormal, Set(), Vec2TransformNormal, Kind::Normal);
    RunTransform(MathSlot_Vec3TransformNormal, Set(), Vec3TransformNormal, Kind::Normal);
}

// w within 2^-23 of 1 is not divided by in the portable code (the other sets always divide,
// which changes the result only in the last bits); w = 0 is not guarded: the portable and
// SSE code give non-finite components, 3DNow!'s saturating arithmetic large finite ones.
template <typename V>
void RunTransformCoordW(MathSlot slot, MathSet set, V* (*fn)(V*, const V*, const Mat4*)) {
    SCOPED_TRACE(MathSlotName(slot));
    const F4 v = {1.5f, -2, 3, 0};
    const Mat4 nearOne = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 0.2f, 0.3f, 1.00000012f};
    D4 undivided = RowTimes(v, kDim<V>, 1.0, nearOne), divided = undivided;
    for (int i = 0; i < 3; ++i) divided[i] /= divided[3];
    V out;
    const V in = Make<V>(v);
    fn(&out, &in, &nearOne);
    // The terms of a quotient of sums: (|x| + |x / w| |w|) / |w|, about 2 |x| here.
    Tolerance tol = MathTolerance(slot, set);
    for (int i = 0; i < kDim<V>; ++i) tol.terms = std::max(tol.terms, 2 * std::fabs(divided[i]));
    EXPECT_TRUE(NearRefN(Floats(out), divided.data(), kDim<V>, tol));
    if (SlotHolds(slot, "portable")) {
        for (int i = 0; i < kDim<V>; ++i)
            EXPECT_EQ(Floats(out)[i], static_cast<float>(undivided[i])) << "component " << i;
    }

    const Mat4 zeroW = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0};
    EXPECT_EQ(fn(&out, &in, &zeroW), &out);
    if (SlotHolds(slot, "portable") || SlotHolds(slot, "SSE")) {
        for (int i = 0; i < kDim<V>; ++i)
            EXPECT_FALSE(std::isfinite(Floats(out)[i])) << "component " << i;
    }
}

TEST_P(VectorTest, TransformCoordW) {
    RunTransformCoordW(MathSlot_Vec2TransformCoord, Set(), Vec2TransformCoord);
    RunTransformCoordW(MathSlot_Vec3TransformCoord, Set(), Vec3TransformCoord);
}

// ---- Normalisation --------------------------------------------------------------------------

// What an implementation gives for a case: near the normalised reference, the input copied
// bit for bit, all zeros, all non-finite, or nothing stated (not checked).
enum class Expect { Near, Same, Zero, NonFinite, Skip };

struct NormalizeCase {
    const char* name;
    F4 in;
    // By the implementation in the slot: portable, the x86 Vec3Normalize, SSE Vec3Normalize,
    // SSE Vec4Normalize, 3DNow!.
    Expect portable, x86, sse3, sse4, amd;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using E = Expect;
constexpr NormalizeCase kNormalizeCases[] = {
    {"3-4", {3, 4, 0, 0}, E::Near, E::Near, E::Near, E::Near, E::Near},
    {"all components", {1, -2, 3, -4}, E::Near, E::Near, E::Near, E::Near, E::Near},
    // Squared length within 2^-23 of 1: kept unchanged, not rescaled.
    {"unit length kept", {0.6f, 0.8000001f, 0, 0}, E::Same, E::Same, E::Near, E::Near, E::Near},
    {"zero", {0, 0, 0, 0}, E::Zero, E::Zero, E::Zero, E::NonFinite, E::Zero},
    // Squared length 1e-40, below the smallest normal float.
    {"tiny", {1e-20f, 0, 0, 0}, E::Zero, E::Skip, E::Zero, E::Skip, E::Zero},
    // Squared length 1e-16: normalised by the portable code, zero below SSE's 2^-46.
    {"small", {1e-8f, 0, 0, 0}, E::Near, E::Near, E::Zero, E::Near, E::Near},
    {"small but normal", {1e-19f, 1e-19f, 0, 0}, E::Near, E::Near, E::Zero, E::Near, E::Near},
    // The squared length overflows single precision.
    {"huge", {2e19f, 0, 0, 0}, E::Zero, E::Skip, E::Skip, E::Skip, E::Skip},
    {"infinite", {kInf, 1, 0, 0}, E::Zero, E::Skip, E::Skip, E::Skip, E::Skip},
    {"not a number", {kNaN, 1, 0, 0}, E::Zero, E::Skip, E::Skip, E::Skip, E::Skip},
};

template <typename V>
void RunNormalize(MathSlot slot, MathSet set, V* (*fn)(V*, const V*)) {
    SCOPED_TRACE(MathSlotName(slot));
    const std::string impl = MathSlotImplementation(slot);
    const int n = kDim<V>;
    for (const auto& c : kNormalizeCases) {
        Expect e = E::Skip;
        if (impl == "portable") e = c.portable;
        if (impl == "x86") e = c.x86;
        if (impl == "SSE") e = n == 4 ? c.sse4 : c.sse3;
        if (impl == "3DNow!") e = c.amd;
        if (e == E::Skip) continue;
        double len2 = 0;
        for (int i = 0; i < n; ++i) len2 += double(c.in[i]) * c.in[i];
        D4 want{};
        for (int i = 0; i < n; ++i) want[i] = c.in[i] / std::sqrt(len2);
        const V in = Make<V>(c.in);
        RunCase(c.name, std::array<V, 1>{in}, fn, [&](const float* got) {
            for (int i = 0; i < n; ++i) {
                const bool ok = e == E::Same        ? std::memcmp(&got[i], &c.in[i], 4) == 0
                                : e == E::Zero      ? got[i] == 0
                                : e == E::NonFinite ? !std::isfinite(got[i])
                                                    : true;
                if (!ok)
                    return ::testing::AssertionFailure() << "component " << i << " is " << got[i];
            }
            return e == E::Near ? NearRefN(got, want.data(), n, MathTolerance(slot, set))
                                : ::testing::AssertionSuccess();
        });
    }
}

TEST_P(VectorTest, Normalize) {
    RunNormalize(MathSlot_Vec2Normalize, Set(), Vec2Normalize);
    RunNormalize(MathSlot_Vec3Normalize, Set(), Vec3Normalize);
    RunNormalize(MathSlot_Vec4Normalize, Set(), Vec4Normalize);
}

// ---- Four-dimensional cross product ----------------------------------------------------------

double Det4(const double m[4][4]) {
    // Laplace expansion along the first row over 3 x 3 minors.
    double det = 0;
    for (int c = 0; c < 4; ++c) {
        double minor[3][3];
        for (int r = 1; r < 4; ++r)
            for (int k = 0, j = 0; k < 4; ++k)
                if (k != c) minor[r - 1][j++] = m[r][k];
        const double d3 = minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1]) -
                          minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0]) +
                          minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
        det += (c % 2 ? -1 : 1) * m[0][c] * d3;
    }
    return det;
}

TEST_P(VectorTest, Vec4Cross) {
    struct Case {
        const char* name;
        F4 u, v, w;
    };
    const Case cases[] = {
        {"x y z", {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},  // (0, 0, 0, -1)
        {"y z w", {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},  // (1, 0, 0, 0)
        {"general", kA, kB, kC},
        {"mixed magnitudes", kE, kF, kD},
        {"two equal inputs", kA, kC, kC},
    };
    for (const auto& c : cases) {
        // Component i is det(rows e_i, u, v, w).
        D4 want{};
        for (int i = 0; i < 4; ++i) {
            double m[4][4] = {};
            m[0][i] = 1;
            for (int k = 0; k < 4; ++k) m[1][k] = c.u[k], m[2][k] = c.v[k], m[3][k] = c.w[k];
            want[i] = Det4(m);
        }
        const std::array<Vec4, 3> in = {Make<Vec4>(c.u), Make<Vec4>(c.v), Make<Vec4>(c.w)};
        RunCase(
            c.name, in, [](Vec4* o, const Vec4* x) { return Vec4Cross(o, &x[0], &x[1], &x[2]); },
            Near(want, 4, MathTolerance(MathSlot_Vec4Cross, Set())));
    }
}

// ---- Projection to the screen and back ---------------------------------------------------------

using DMat = std::array<double, 16>;

DMat ToD(const Mat4& m) {
    DMat r;
    const float* e = &m._11;
    for (int i = 0; i < 16; ++i) r[i] = e[i];
    return r;
}
DMat Mul(const DMat& a, const DMat& b) {
    DMat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}
// Gauss-Jordan elimination with partial pivoting.
DMat Inverse(DMat a) {
    DMat inv{};
    for (int i = 0; i < 4; ++i) inv[i * 5] = 1;
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r * 4 + c]) > std::fabs(a[p * 4 + c])) p = r;
        for (int k = 0; k < 4; ++k) std::swap(a[c * 4 + k], a[p * 4 + k]);
        for (int k = 0; k < 4; ++k) std::swap(inv[c * 4 + k], inv[p * 4 + k]);
        const double d = a[c * 5];
        for (int k = 0; k < 4; ++k) a[c * 4 + k] /= d, inv[c * 4 + k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r * 4 + c];
            for (int k = 0; k < 4; ++k) a[r * 4 + k] -= f * a[c * 4 + k];
            for (int k = 0; k < 4; ++k) inv[r * 4 + k] -= f * inv[c * 4 + k];
        }
    }
    return inv;
}
D4 TransformCoordRef(const D4& p, const DMat& m) {
    D4 r{};
    for (int c = 0; c < 4; ++c) r[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3], 0};
}

// A rotation with translation, a view 6 units back, and a left-handed perspective (4:3,
// near 1, far 100).
constexpr Mat4 kWorld = {0.36f, 0.48f, -0.8f, 0, -0.8f, 0.6f, 0, 0,
                         0.48f, 0.64f, 0.6f,  0, 0.5f,  -1,   1, 1};
constexpr Mat4 kView = {1, 0, 0, 0, 0, 0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0.2f, 0.1f, 6, 1};
constexpr Mat4 kProjection = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.010101f, 1, 0, 0, -1.010101f, 0};
constexpr D3DVIEWPORT8 kViewport = {10, 20, 800, 600, 0, 1};

// Every combination of absent matrices (bit 0 world, 1 view, 2 projection) and viewport.
struct Combo {
    const Mat4 *world, *view, *projection;
    const D3DVIEWPORT8* viewport;
    std::string name;
};
std::vector<Combo> AllCombos(const Mat4* world, const Mat4* view, const Mat4* projection,
                             const D3DVIEWPORT8* viewport) {
    std::vector<Combo> combos;
    for (int mask = 0; mask < 16; ++mask)
        combos.push_back({mask & 1 ? world : nullptr, mask & 2 ? view : nullptr,
                          mask & 4 ? projection : nullptr, mask & 8 ? viewport : nullptr,
                          std::string(mask & 1 ? "world " : "") + (mask & 2 ? "view " : "") +
                              (mask & 4 ? "projection " : "") +
                              (mask & 8 ? "viewport" : "no viewport")});
    return combos;
}
DMat Combined(const Combo& c) {
    DMat m = ToD({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    if (c.world) m = ToD(*c.world);
    if (c.view) m = c.world ? Mul(m, ToD(*c.view)) : ToD(*c.view);
    if (c.projection) m = c.world || c.view ? Mul(m, ToD(*c.projection)) : ToD(*c.projection);
    return m;
}

constexpr F4 kSpacePoints[] = {{0.3f, -0.4f, 1.1f, 0}, {1, 2, 3, 0}, {-2, 0.5f, 4, 0}};

TEST_P(VectorTest, Vec3Project) {
    const Tolerance tol = MathTolerance(MathSlot_Vec3Project, Set());
    for (const auto& c : AllCombos(&kWorld, &kView, &kProjection, &kViewport))
        for (const auto& p : kSpacePoints) {
            D4 want = TransformCoordRef({p[0], p[1], p[2], 1}, Combined(c));
            if (c.viewport) {
                const auto& vp = *c.viewport;
                want = {(want[0] + 1) * vp.Width / 2 + vp.X, (1 - want[1]) * vp.Height / 2 + vp.Y,
                        vp.MinZ + want[2] * (vp.MaxZ - vp.MinZ), 0};
            }
            RunCase(
                c.name, std::array<Vec3, 1>{Make<Vec3>(p)},
                [&](Vec3* o, const Vec3* v) {
                    return Vec3Project(o, v, c.viewport, c.projection, c.view, c.world);
                },
                Near(want, 3, tol));
        }
}

TEST_P(VectorTest, Vec3Unproject) {
    const Tolerance tol = MathTolerance(MathSlot_Vec3Unproject, Set());
    const F4 screenPoints[] = {{530, 440, 1.1f, 0}, {100, 500, 0.25f, 0}, {700, 50, 0.9f, 0}};
    const F4 ndcPoints[] = {{0.3f, -0.4f, 1.1f, 0}, {-0.8f, 0.6f, 0.25f, 0}, {0.1f, 0.9f, 0.9f, 0}};
    for (const auto& c : AllCombos(&kWorld, &kView, &kProjection, &kViewport))
        for (const auto& p : c.viewport ? screenPoints : ndcPoints) {
            D4 ndc = {p[0], p[1], p[2], 0};
            if (c.viewport) {
                const auto& vp = *c.viewport;
                ndc = {2 * (p[0] - vp.X) / vp.Width - 1, 1 - 2 * (p[1] - vp.Y) / vp.Height,
                       (p[2] - vp.MinZ) / (vp.MaxZ - vp.MinZ), 0};
            }
            const D4 want = TransformCoordRef(ndc, Inverse(Combined(c)));
            RunCase(
                c.name, std::array<Vec3, 1>{Make<Vec3>(p)},
                [&](Vec3* o, const Vec3* v) {
                    return Vec3Unproject(o, v, c.viewport, c.projection, c.view, c.world);
                },
                Near(want, 3, tol));
        }
}

// Unproject(Project(p)) returns p for every combination.
TEST_P(VectorTest, ProjectRoundTrip) {
    const Tolerance tol = MathTolerance(MathSlot_Vec3Unproject, Set());
    for (const auto& c : AllCombos(&kWorld, &kView, &kProjection, &kViewport))
        for (const auto& p : kSpacePoints) {
            SCOPED_TRACE(c.name);
            const Vec3 v = Make<Vec3>(p);
            Vec3 screen, back;
            Vec3Project(&screen, &v, c.viewport, c.projection, c.view, c.world);
            Vec3Unproject(&back, &screen, c.viewport, c.projection, c.view, c.world);
            const D4 want = {p[0], p[1], p[2], 0};
            EXPECT_TRUE(NearRefN(&back.x, want.data(), 3, tol));
        }
}

// The viewport's corner and size are unsigned: 2^31 stays positive. (3DNow! converts them
// as signed values.)
TEST_P(VectorTest, ViewportIsUnsigned) {
    const D3DVIEWPORT8 vp = {0x80000000u, 0, 640, 480, 0, 1};
    const Vec3 p = {0.5f, 0, 0.5f}, screen = {2147483648.0f + 256, 240, 0.5f};
    Vec3 out;
    if (SlotHolds(MathSlot_Vec3Project, "portable")) {
        Vec3Project(&out, &p, &vp, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(out.x, 2147483648.0f + 480);
    }
    if (SlotHolds(MathSlot_Vec3Unproject, "portable")) {
        Vec3Unproject(&out, &screen, &vp, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(out.x, -0.2f);
    }
}

// A singular combined matrix has no inverse: every component comes back NaN (never the
// product or stale storage), and the output pointer is still returned.
TEST_P(VectorTest, UnprojectSingular) {
    const Mat4 flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // drops z
    for (const auto& c : AllCombos(&kWorld, &kView, &flat, &kViewport)) {
        if (!c.projection) continue;
        SCOPED_TRACE(c.name);
        const Vec3 v = {100, 200, 0.5f};
        Vec3 out = {1, 2, 3};
        EXPECT_EQ(Vec3Unproject(&out, &v, c.viewport, c.projection, c.view, c.world), &out);
        EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.y) && std::isnan(out.z));
    }
}

}  // namespace
