// The header's inline operations against double-precision references written here, each
// run twice: the copy compiled here as C++ and the copy compiled as C (inline_test_c.c).
// Results are held to the bounds the header states; outputs are also aliased to each
// same-type input.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "math_test_support.h"

// The C copies: the same functions under a _C suffix.
#define C_COPY(name) extern "C" decltype(name) name##_C
C_COPY(Vec2Length);
C_COPY(Vec2LengthSq);
C_COPY(Vec2Dot);
C_COPY(Vec2CCW);
C_COPY(Vec2Add);
C_COPY(Vec2Subtract);
C_COPY(Vec2Scale);
C_COPY(Vec2Lerp);
C_COPY(Vec2Minimize);
C_COPY(Vec2Maximize);
C_COPY(Vec3Length);
C_COPY(Vec3LengthSq);
C_COPY(Vec3Dot);
C_COPY(Vec3Cross);
C_COPY(Vec3Add);
C_COPY(Vec3Subtract);
C_COPY(Vec3Scale);
C_COPY(Vec3Lerp);
C_COPY(Vec3Minimize);
C_COPY(Vec3Maximize);
C_COPY(Vec4Length);
C_COPY(Vec4LengthSq);
C_COPY(Vec4Dot);
C_COPY(Vec4Add);
C_COPY(Vec4Subtract);
C_COPY(Vec4Scale);
C_COPY(Vec4Lerp);
C_COPY(Vec4Minimize);
C_COPY(Vec4Maximize);
C_COPY(QuatLength);
C_COPY(QuatLengthSq);
C_COPY(QuatDot);
C_COPY(QuatIdentity);
C_COPY(QuatIsIdentity);
C_COPY(QuatConjugate);
C_COPY(PlaneDot);
C_COPY(PlaneDotCoord);
C_COPY(PlaneDotNormal);
C_COPY(Mat4Identity);
C_COPY(Mat4IsIdentity);
#undef C_COPY

namespace {

template <typename Fn>
struct Variant {
    std::string name;
    Fn fn;
};
// Both copies of one operation, named for the trace.
#define BOTH(op)                                         \
    std::array<Variant<decltype(&op)>, 2> {              \
        {                                                \
            {#op " (C++)", &op}, { #op " (C)", &op##_C } \
        }                                                \
    }

constexpr double kU = 0x1p-24;  // unit roundoff of float
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Test data is written with four components; the smaller types use the first ones.
using F4 = std::array<float, 4>;
template <typename T>
constexpr int kDim = sizeof(T) / sizeof(float);
template <typename T>
T Make(const F4& a) {
    T t;
    std::memcpy(&t, a.data(), sizeof(T));
    return t;
}
template <typename T>
const float* Floats(const T& t) {
    return reinterpret_cast<const float*>(&t);
}
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// gamma_n: the header's bound for a sum of n products, relative to the sum of their
// magnitudes. 2^-50 more covers the rounding of the double reference itself.
double Gamma(int n) { return n * kU / (1 - n * kU) + 0x1p-50; }

// One ulp of the exact value x (x finite): the spacing of floats in x's binade.
double Ulp(double x) {
    const double a = std::fabs(x);
    if (a < 0x1p-126) return 0x1p-149;
    return std::ldexp(1.0, std::ilogb(a) - 23);
}

::testing::AssertionResult Within(double got, double want, double bound) {
    if (std::isnan(want) ? std::isnan(got) : (std::isinf(want) ? got == want : true)) {
        if (std::isnan(want) || std::isinf(want)) return ::testing::AssertionSuccess();
        if (std::fabs(got - want) <= bound) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << got << ", want " << want << " (error "
                                         << std::fabs(got - want) << ", bound " << bound << ")";
}

// Runs op once into a sentinel-filled output, checks the returned pointer and the result,
// then again with the output aliased to each same-type input: the same bits must come out.
template <typename Out, size_t K, typename Op, typename Check>
void RunCase(const std::array<Out, K>& same, Op op, Check check) {
    Out out;
    FillSentinel(&out);
    std::array<Out, K> in = same;
    EXPECT_EQ(op(&out, in.data()), &out);
    check(Floats(out));
    for (size_t k = 0; k < K; ++k) {
        std::array<Out, K> aliased = same;
        EXPECT_EQ(op(&aliased[k], aliased.data()), &aliased[k]);
        EXPECT_EQ(std::memcmp(&aliased[k], &out, sizeof(Out)), 0)
            << "output aliased to input " << k << " gives another result";
    }
}

// ---- Add, Subtract, Scale, Minimize, Maximize: one rounding or none -----------------------

struct PairCase {
    const char* name;
    F4 a, b;
    float s;
};

constexpr PairCase kPairCases[] = {
    {"ordinary", {1, -2, 3.5f, -4}, {0.25f, 8, -1.5f, 4}, 3},
    {"rounded sums and products", {1e8f, 1, 3e-8f, 0.1f}, {1, 1e-8f, 1, 0.2f}, 0.1f},
    {"zeros", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
    {"signed zeros", {-0.0f, 0, -0.0f, 0}, {0, -0.0f, -0.0f, 0}, -0.0f},
    {"infinities", {kInf, -kInf, kInf, 1}, {1, kInf, -kInf, -kInf}, 2},
    {"not a number", {kNaN, 1, kNaN, 0}, {1, kNaN, kNaN, 0}, kNaN},
    {"denormals", {1e-45f, -3e-39f, 1e-38f, 0}, {2e-45f, 3e-39f, -1e-38f, 0}, 0.5f},
};

enum class Pair { Add, Subtract, Scale, Minimize, Maximize };

// The stated result of one component. Add, Subtract and Scale round once, so the double
// result rounded to float is exact; Minimize and Maximize take b's component wherever a < b
// (a > b) does not hold.
float PairRef(Pair op, float a, float b, float s) {
    switch (op) {
        case Pair::Add: return static_cast<float>(double(a) + b);
        case Pair::Subtract: return static_cast<float>(double(a) - b);
        case Pair::Scale: return static_cast<float>(double(a) * s);
        case Pair::Minimize: return std::isless(a, b) ? a : b;
        case Pair::Maximize: return std::isgreater(a, b) ? a : b;
    }
    return 0;
}

template <typename V, typename Fn>
void RunPair(const Variant<Fn>& v, Pair op) {
    SCOPED_TRACE(v.name);
    for (const auto& c : kPairCases) {
        SCOPED_TRACE(c.name);
        auto check = [&](const float* got) {
            for (int i = 0; i < kDim<V>; ++i) {
                const float want = PairRef(op, c.a[i], c.b[i], c.s);
                EXPECT_TRUE(SameBits(got[i], want) || (std::isnan(want) && std::isnan(got[i])))
                    << "component " << i << ": got " << got[i] << ", want " << want;
            }
        };
        if constexpr (std::is_same_v<Fn, V* (*)(V*, const V*, float)>)
            RunCase(
                std::array<V, 1>{Make<V>(c.a)},
                [&](V* o, const V* x) { return v.fn(o, &x[0], c.s); }, check);
        else
            RunCase(
                std::array<V, 2>{Make<V>(c.a), Make<V>(c.b)},
                [&](V* o, const V* x) { return v.fn(o, &x[0], &x[1]); }, check);
    }
}

TEST(InlineTest, AddSubtractScaleMinimizeMaximize) {
    for (const auto& v : BOTH(Vec2Add)) RunPair<Vec2>(v, Pair::Add);
    for (const auto& v : BOTH(Vec3Add)) RunPair<Vec3>(v, Pair::Add);
    for (const auto& v : BOTH(Vec4Add)) RunPair<Vec4>(v, Pair::Add);
    for (const auto& v : BOTH(Vec2Subtract)) RunPair<Vec2>(v, Pair::Subtract);
    for (const auto& v : BOTH(Vec3Subtract)) RunPair<Vec3>(v, Pair::Subtract);
    for (const auto& v : BOTH(Vec4Subtract)) RunPair<Vec4>(v, Pair::Subtract);
    for (const auto& v : BOTH(Vec2Scale)) RunPair<Vec2>(v, Pair::Scale);
    for (const auto& v : BOTH(Vec3Scale)) RunPair<Vec3>(v, Pair::Scale);
    for (const auto& v : BOTH(Vec4Scale)) RunPair<Vec4>(v, Pair::Scale);
    for (const auto& v : BOTH(Vec2Minimize)) RunPair<Vec2>(v, Pair::Minimize);
    for (const auto& v : BOTH(Vec3Minimize)) RunPair<Vec3>(v, Pair::Minimize);
    for (const auto& v : BOTH(Vec4Minimize)) RunPair<Vec4>(v, Pair::Minimize);
    for (const auto& v : BOTH(Vec2Maximize)) RunPair<Vec2>(v, Pair::Maximize);
    for (const auto& v : BOTH(Vec3Maximize)) RunPair<Vec3>(v, Pair::Maximize);
    for (const auto& v : BOTH(Vec4Maximize)) RunPair<Vec4>(v, Pair::Maximize);
}

// ---- Lerp ---------------------------------------------------------------------------------

struct LerpCase {
    const char* name;
    F4 v1, v2;
    float s;
};

constexpr LerpCase kLerpCases[] = {
    {"s = 0", {1, -2, 3.5f, 0.1f}, {-7, 5, 0.3f, 9}, 0},
    {"s = 1", {1, -2, 3.5f, 0.1f}, {-7, 5, 0.3f, 9}, 1},
    {"middle", {1, -2, 3.5f, 0.1f}, {-7, 5, 0.3f, 9}, 0.5f},
    {"a third", {0.1f, 1e4f, -3e-3f, 7}, {0.7f, -1e4f, 2e-3f, 7.25f}, 1.0f / 3},
    {"extrapolated", {1, 2, 3, 4}, {-2, 0.5f, 3, 1e6f}, -1.75f},
    // v2 - v1 rounds to -1e8: s = 1 gives 0, not 1, within the stated bound.
    {"s = 1 far from v1", {1e8f, 1, -1e8f, 0}, {1, 1e8f, 3, 0}, 1},
    {"equal ends", {2, -3, 0.5f, 1e-30f}, {2, -3, 0.5f, 1e-30f}, 0.7f},
    {"zeros", {0, 0, 0, 0}, {0, 0, 0, 0}, 0.5f},
};

template <typename V>
void RunLerp(const Variant<V* (*)(V*, const V*, const V*, float)>& v) {
    SCOPED_TRACE(v.name);
    for (const auto& c : kLerpCases) {
        SCOPED_TRACE(c.name);
        RunCase(
            std::array<V, 2>{Make<V>(c.v1), Make<V>(c.v2)},
            [&](V* o, const V* x) { return v.fn(o, &x[0], &x[1], c.s); },
            [&](const float* got) {
                for (int i = 0; i < kDim<V>; ++i) {
                    const double step = double(c.s) * (double(c.v2[i]) - c.v1[i]);
                    const double want = c.v1[i] + step;
                    // The header's bound, plus 2^-50 of each term for the reference.
                    const double bound = kU * std::fabs(want) +
                                         2 * kU * (1 + 2 * kU) * std::fabs(step) +
                                         0x1p-50 * (std::fabs(c.v1[i]) + std::fabs(step));
                    EXPECT_TRUE(Within(got[i], want, bound)) << "component " << i;
                    if (c.s == 0) {
                        EXPECT_EQ(got[i], c.v1[i]) << "component " << i;
                    }
                }
            });
    }
}

TEST(InlineTest, Lerp) {
    for (const auto& v : BOTH(Vec2Lerp)) RunLerp<Vec2>(v);
    for (const auto& v : BOTH(Vec3Lerp)) RunLerp<Vec3>(v);
    for (const auto& v : BOTH(Vec4Lerp)) RunLerp<Vec4>(v);
}

// ---- Sums of products: dot products, LengthSq, CCW, the plane dots, Cross ------------------

struct DotCase {
    const char* name;
    F4 a, b;
};

constexpr DotCase kDotCases[] = {
    {"ordinary", {1, -2, 3.5f, -4}, {0.25f, 8, -1.5f, 4}},
    {"orthogonal", {3, 4, 0, 0}, {-4, 3, 0, 0}},
    {"cancelling", {1e4f, 1.0001f, -1e4f, 3}, {1e4f, 1, 1e4f, -7e-4f}},
    {"mixed magnitudes", {1e-20f, 3e10f, -0.1f, 7e-3f}, {5e19f, 1e-12f, 0.3f, -1e3f}},
    {"rounded products", {0.1f, 0.2f, 0.3f, 0.7f}, {0.3f, 0.7f, 0.1f, 0.2f}},
    {"zeros", {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"one zero", {0, 0, 0, 0}, {1, -2, 3, 4}},
    {"infinite", {kInf, 1, 2, 3}, {1, 1, 1, 1}},
    {"not a number", {1, kNaN, 2, 3}, {1, 1, 1, 1}},
};

// Checks got against sum(terms) within gamma_n * sum(|terms|).
template <size_t N>
::testing::AssertionResult SumOfProducts(float got, const std::array<double, N>& terms) {
    double want = 0, magnitude = 0;
    for (double t : terms) want += t, magnitude += std::fabs(t);
    return Within(got, want, Gamma(int(N)) * magnitude);
}

template <typename V>
std::array<double, kDim<V>> Products(const F4& a, const F4& b) {
    std::array<double, kDim<V>> t{};
    for (int i = 0; i < kDim<V>; ++i) t[i] = double(a[i]) * b[i];
    return t;
}

template <typename V>
void RunDot(const Variant<float (*)(const V*, const V*)>& v) {
    SCOPED_TRACE(v.name);
    for (const auto& c : kDotCases) {
        const V a = Make<V>(c.a), b = Make<V>(c.b);
        EXPECT_TRUE(SumOfProducts(v.fn(&a, &b), Products<V>(c.a, c.b))) << c.name;
    }
}

template <typename V>
void RunLengthSq(const Variant<float (*)(const V*)>& v) {
    SCOPED_TRACE(v.name);
    for (const auto& c : kDotCases) {
        const V a = Make<V>(c.a);
        EXPECT_TRUE(SumOfProducts(v.fn(&a), Products<V>(c.a, c.a))) << c.name;
    }
}

TEST(InlineTest, DotAndLengthSq) {
    for (const auto& v : BOTH(Vec2Dot)) RunDot<Vec2>(v);
    for (const auto& v : BOTH(Vec3Dot)) RunDot<Vec3>(v);
    for (const auto& v : BOTH(Vec4Dot)) RunDot<Vec4>(v);
    for (const auto& v : BOTH(QuatDot)) RunDot<Quat>(v);
    for (const auto& v : BOTH(Vec2LengthSq)) RunLengthSq<Vec2>(v);
    for (const auto& v : BOTH(Vec3LengthSq)) RunLengthSq<Vec3>(v);
    for (const auto& v : BOTH(Vec4LengthSq)) RunLengthSq<Vec4>(v);
    for (const auto& v : BOTH(QuatLengthSq)) RunLengthSq<Quat>(v);
}

TEST(InlineTest, CCW) {
    for (const auto& v : BOTH(Vec2CCW)) {
        SCOPED_TRACE(v.name);
        for (const auto& c : kDotCases) {
            const Vec2 a = Make<Vec2>(c.a), b = Make<Vec2>(c.b);
            const std::array<double, 2> terms = {double(c.a[0]) * c.b[1], -double(c.a[1]) * c.b[0]};
            EXPECT_TRUE(SumOfProducts(v.fn(&a, &b), terms)) << c.name;
        }
        // Positive when b is counter-clockwise of a.
        const Vec2 x = {1, 0}, y = {0, 1};
        EXPECT_EQ(v.fn(&x, &y), 1.0f);
        EXPECT_EQ(v.fn(&y, &x), -1.0f);
    }
}

TEST(InlineTest, PlaneDots) {
    for (const auto& c : kDotCases) {
        SCOPED_TRACE(c.name);
        const Plane p = Make<Plane>(c.a);
        const Vec4 v4 = Make<Vec4>(c.b);
        const Vec3 v3 = Make<Vec3>(c.b);
        auto terms4 = Products<Vec4>(c.a, c.b);
        for (const auto& v : BOTH(PlaneDot)) EXPECT_TRUE(SumOfProducts(v.fn(&p, &v4), terms4));
        // The point with w = 1: d itself is the fourth term.
        terms4[3] = c.a[3];
        for (const auto& v : BOTH(PlaneDotCoord))
            EXPECT_TRUE(SumOfProducts(v.fn(&p, &v3), terms4)) << v.name;
        for (const auto& v : BOTH(PlaneDotNormal))
            EXPECT_TRUE(SumOfProducts(v.fn(&p, &v3), Products<Vec3>(c.a, c.b))) << v.name;
    }
}

TEST(InlineTest, Cross) {
    for (const auto& v : BOTH(Vec3Cross)) {
        SCOPED_TRACE(v.name);
        for (const auto& c : kDotCases) {
            SCOPED_TRACE(c.name);
            RunCase(
                std::array<Vec3, 2>{Make<Vec3>(c.a), Make<Vec3>(c.b)},
                [&](Vec3* o, const Vec3* x) { return v.fn(o, &x[0], &x[1]); },
                [&](const float* got) {
                    for (int i = 0; i < 3; ++i) {
                        const int j = (i + 1) % 3, k = (i + 2) % 3;
                        const std::array<double, 2> terms = {double(c.a[j]) * c.b[k],
                                                             -double(c.a[k]) * c.b[j]};
                        EXPECT_TRUE(SumOfProducts(got[i], terms)) << "component " << i;
                    }
                });
        }
        // x cross y is z (left-handed or not, the formula is the usual one); a x a is zero,
        // also with out, a and b all one object.
        Vec3 out, x = {1, 0, 0}, y = {0, 1, 0}, a = {2, -3, 5};
        v.fn(&out, &x, &y);
        EXPECT_TRUE(out.x == 0 && out.y == 0 && out.z == 1);
        v.fn(&a, &a, &a);
        EXPECT_TRUE(a.x == 0 && a.y == 0 && a.z == 0);
    }
}

// ---- Length: within (n/2 + 1) ulps of the exact length ----------------------------------

// The bound in ulps of the exact value; first order, so 2^-20 of it is allowed on top.
template <typename V>
void RunLength(const Variant<float (*)(const V*)>& v, double ulps, const F4& in) {
    double sum = 0;
    for (int i = 0; i < kDim<V>; ++i) sum += double(in[i]) * in[i];
    const double want = std::sqrt(sum);
    const V x = Make<V>(in);
    EXPECT_TRUE(Within(v.fn(&x), want, ulps * (1 + 0x1p-20) * Ulp(want)))
        << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
}

struct LengthCase {
    const char* name;
    F4 in;
    float exact;  // the length when every step is exact (NaN: not so)
};

constexpr LengthCase kLengthCases[] = {
    {"3-4", {3, 4, 0, 0}, 5},
    {"2-3-6", {2, 3, 6, 0}, 7},
    {"1-2-2-4", {1, 2, 2, 4}, 5},
    {"unit", {0.6f, 0.8f, 0, 0}, kNaN},
    {"ordinary", {1, -2, 3.5f, -4}, kNaN},
    {"small", {3e-15f, -4e-15f, 1e-15f, 2e-15f}, kNaN},
    {"large", {3e18f, 4e18f, -1e18f, 1e17f}, kNaN},
    {"zero", {0, 0, 0, 0}, 0},
    {"negative zeros", {-0.0f, -0.0f, -0.0f, -0.0f}, 0},
};

template <typename V>
void RunLengthCases(const Variant<float (*)(const V*)>& v, double ulps) {
    SCOPED_TRACE(v.name);
    for (const auto& c : kLengthCases) {
        SCOPED_TRACE(c.name);
        RunLength(v, ulps, c.in);
        const V x = Make<V>(c.in);
        if (!std::isnan(c.exact) && (kDim<V> == 4 || c.in[3] == 0) &&
            (kDim<V> >= 3 || c.in[2] == 0)) {
            EXPECT_EQ(v.fn(&x), c.exact);
        }
    }
    // Not scaled: the sum overflows although the length would fit.
    const V huge = Make<V>({2e19f, 0, 0, 0});
    EXPECT_EQ(v.fn(&huge), kInf);
    const V inf = Make<V>({1, -kInf, 0, 0}), nan = Make<V>({kNaN, 1, 0, 0});
    EXPECT_EQ(v.fn(&inf), kInf);
    EXPECT_TRUE(std::isnan(v.fn(&nan)));
}

TEST(InlineTest, Length) {
    for (const auto& v : BOTH(Vec2Length)) RunLengthCases<Vec2>(v, 2);
    for (const auto& v : BOTH(Vec3Length)) RunLengthCases<Vec3>(v, 2.5);
    for (const auto& v : BOTH(Vec4Length)) RunLengthCases<Vec4>(v, 3);
    for (const auto& v : BOTH(QuatLength)) RunLengthCases<Quat>(v, 3);
}

// Many vectors of random signs and magnitudes between 2^-40 and 2^40: every length within
// its bound, every squared length and dot product within gamma_n.
TEST(InlineTest, RandomVectorsWithinBounds) {
    std::mt19937 rng(14);
    std::uniform_real_distribution<float> mantissa(-2, 2);
    std::uniform_int_distribution<int> exponent(-40, 40);
    auto component = [&] { return std::ldexp(mantissa(rng), exponent(rng) / 8); };
    for (int n = 0; n < 20000; ++n) {
        const F4 a = {component(), component(), component(), component()};
        const F4 b = {component(), component(), component(), component()};
        RunLength<Vec2>({"Vec2Length", &Vec2Length}, 2, a);
        RunLength<Vec3>({"Vec3Length", &Vec3Length}, 2.5, a);
        RunLength<Vec4>({"Vec4Length", &Vec4Length}, 3, a);
        const Vec3 a3 = Make<Vec3>(a), b3 = Make<Vec3>(b);
        const Vec4 a4 = Make<Vec4>(a), b4 = Make<Vec4>(b);
        EXPECT_TRUE(SumOfProducts(Vec3Dot(&a3, &b3), Products<Vec3>(a, b)));
        EXPECT_TRUE(SumOfProducts(Vec4Dot(&a4, &b4), Products<Vec4>(a, b)));
        EXPECT_TRUE(SumOfProducts(Vec3LengthSq(&a3), Products<Vec3>(a, a)));
        if (HasFailure()) break;
    }
}

// The C and C++ copies give the same bits (both are built without fused multiply-adds).
TEST(InlineTest, CAndCxxCopiesAgree) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-100, 100);
    for (int n = 0; n < 1000; ++n) {
        const Vec4 a = {d(rng), d(rng), d(rng), d(rng)}, b = {d(rng), d(rng), d(rng), d(rng)};
        const Vec3 a3 = {a.x, a.y, a.z}, b3 = {b.x, b.y, b.z};
        const float s = d(rng) / 100;
        EXPECT_TRUE(SameBits(Vec3Length(&a3), Vec3Length_C(&a3)));
        EXPECT_TRUE(SameBits(Vec4Dot(&a, &b), Vec4Dot_C(&a, &b)));
        Vec4 l, lc;
        Vec4Lerp(&l, &a, &b, s);
        Vec4Lerp_C(&lc, &a, &b, s);
        EXPECT_EQ(std::memcmp(&l, &lc, sizeof l), 0);
        Vec3 x, xc;
        Vec3Cross(&x, &a3, &b3);
        Vec3Cross_C(&xc, &a3, &b3);
        EXPECT_EQ(std::memcmp(&x, &xc, sizeof x), 0);
        if (HasFailure()) break;
    }
}

// ---- Quaternion identity and conjugate ----------------------------------------------------

struct IdentityCase {
    const char* name;
    F4 q;
    bool identity;
};

constexpr IdentityCase kQuatIdentityCases[] = {
    {"identity", {0, 0, 0, 1}, true},
    {"negative zeros", {-0.0f, -0.0f, -0.0f, 1}, true},
    {"the same rotation, negated", {0, 0, 0, -1}, false},
    {"a denormal off", {1e-45f, 0, 0, 1}, false},
    {"w one ulp above 1", {0, 0, 0, 1.0000001f}, false},
    {"w one ulp below 1", {0, 0, 0, 0.99999994f}, false},
    {"zero", {0, 0, 0, 0}, false},
    {"not a number", {0, 0, kNaN, 1}, false},
};

TEST(InlineTest, QuatIdentityAndConjugate) {
    for (const auto& v : BOTH(QuatIdentity)) {
        SCOPED_TRACE(v.name);
        Quat q;
        FillSentinel(&q);
        EXPECT_EQ(v.fn(&q), &q);
        EXPECT_TRUE(SameBits(q.x, 0) && SameBits(q.y, 0) && SameBits(q.z, 0) && q.w == 1);
    }
    for (const auto& v : BOTH(QuatIsIdentity))
        for (const auto& c : kQuatIdentityCases) {
            const Quat q = Make<Quat>(c.q);
            EXPECT_EQ(v.fn(&q) != 0, c.identity) << v.name << ": " << c.name;
        }
    for (const auto& v : BOTH(QuatConjugate)) {
        SCOPED_TRACE(v.name);
        for (const auto& c : kDotCases) {
            SCOPED_TRACE(c.name);
            RunCase(
                std::array<Quat, 1>{Make<Quat>(c.a)},
                [&](Quat* o, const Quat* x) { return v.fn(o, &x[0]); },
                [&](const float* got) {
                    for (int i = 0; i < 4; ++i) {
                        const float want = i < 3 ? -c.a[i] : c.a[i];
                        EXPECT_TRUE(SameBits(got[i], want) ||
                                    (std::isnan(want) && std::isnan(got[i])))
                            << "component " << i;
                    }
                });
        }
    }
    // A zero rotation made by the library is recognised.
    const Vec3 axis = {0, 1, 0};
    Quat r;
    EXPECT_TRUE(QuatIsIdentity(QuatRotationAxis(&r, &axis, 0)));
}

// ---- Matrix identity ----------------------------------------------------------------------

TEST(InlineTest, Mat4IdentityAndIsIdentity) {
    const Mat4 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const auto& v : BOTH(Mat4Identity)) {
        Mat4 m;
        FillSentinel(&m);
        EXPECT_EQ(v.fn(&m), &m) << v.name;
        EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0) << v.name;
    }
    for (const auto& v : BOTH(Mat4IsIdentity)) {
        SCOPED_TRACE(v.name);
        EXPECT_TRUE(v.fn(&identity));
        // Each element in turn: -0.0 still counts as 0; a denormal, one ulp, the negated
        // value and NaN do not.
        for (int e = 0; e < 16; ++e) {
            SCOPED_TRACE("element " + std::to_string(e));
            const bool diagonal = e % 5 == 0;
            const float one = diagonal ? 1.0f : 0.0f;
            const float changed[] = {std::nextafter(one, 2.0f), std::nextafter(one, -2.0f),
                                     diagonal ? -1.0f : 1.0f, kNaN};
            Mat4 m = identity;
            float* f = reinterpret_cast<float*>(&m);
            if (!diagonal) {
                f[e] = -0.0f;
                EXPECT_TRUE(v.fn(&m));
            }
            for (float x : changed) {
                f[e] = x;
                EXPECT_FALSE(v.fn(&m)) << x;
            }
        }
    }
    // A zero rotation made by the library is recognised (its -0.0 elements included).
    Mat4 r;
    EXPECT_TRUE(Mat4IsIdentity(Mat4RotationX(&r, 0)));
}

}  // namespace
