// Shared pieces of the math tests: the parameterisation over implementation sets, the
// tolerance table and comparison helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/dispatch.h"
#include "math/vantor_math.h"

// Every test of a MathSetTest fixture runs once per implementation set, with the live
// table filled as that set's selection would fill it. A set this machine cannot execute
// (AVX2 + FMA without the units) is skipped, saying why.
class MathSetTest : public ::testing::TestWithParam<MathSet> {
  protected:
    void SetUp() override {
        if (!MathSetRunsHere(GetParam()))
            GTEST_SKIP() << "the " << MathSetDisplayName(GetParam())
                         << (kMathBuiltForX86
                                 ? " set needs AVX, AVX2, FMA and the operating system's YMM "
                                   "state, which this machine lacks"
                                 : " set is x86 code, built for x86 processors only");
        MathUseSetForTest(GetParam());
    }
    void TearDown() override { SelectMathImplementations(0); }
    MathSet Set() const { return GetParam(); }
    bool IsPortableTier() const { return Set() == MathSet::Portable || Set() == MathSet::X86; }
};

// The choice among the x86 sets, made from the x86 stand-in processors, exists only in an x86
// build: elsewhere its tests skip, saying why.
#define SKIP_UNLESS_X86_BUILD()                                                             \
    if (!kMathBuiltForX86)                                                                  \
    GTEST_SKIP() << "the x86 tier, the x86 sets and the x86 stand-in processors are built " \
                    "for x86 only"

#define INSTANTIATE_MATH_SETS(fixture)                                           \
    INSTANTIATE_TEST_SUITE_P(Sets, fixture, ::testing::ValuesIn(kAllMathSets),   \
                             [](const ::testing::TestParamInfo<MathSet>& info) { \
                                 return std::string(MathSetName(info.param));    \
                             })

// How far a result may be from the double-precision reference: |got - want| <= abs +
// rel * |want| + ulps units in the last place of the result's largest component + floor units
// in the last place of terms, the magnitude of the terms the result sums (where a check does
// not state it, the result's largest component stands in: stricter). The table
// (math/math_tolerances.h) gives ulps and floor per operation and set; abs and rel are for
// the few checks that state their own bound.
struct Tolerance {
    double abs = 0;
    double rel = 0;
    double ulps = 0;
    double floor = 0;
    double terms = 0;
};
Tolerance MathTolerance(MathSlot slot, MathSet set);
Tolerance MathTolerance(const char* op, MathSet set);  // the camera builders too

// One unit in the last place of a float of magnitude x.
inline double UlpOf(double x) {
    x = std::fabs(x);
    return x >= 0x1p-126 ? std::ldexp(1.0, std::ilogb(x) - 23) : 0x1p-149;
}

// One component against the reference; scale is the magnitude of the result's largest
// component (the component's own when it stands alone).
inline ::testing::AssertionResult NearRef(const char* what, double got, double want, Tolerance tol,
                                          double scale = -1) {
    if (std::isnan(want) && std::isnan(got)) return ::testing::AssertionSuccess();
    if (std::isinf(want) && got == want) return ::testing::AssertionSuccess();
    const double err = std::fabs(got - want);
    if (scale < 0) scale = std::fabs(want);
    const double allowed = tol.abs + tol.rel * std::fabs(want) + tol.ulps * UlpOf(scale) +
                           tol.floor * UlpOf(std::max(scale, tol.terms));
    if (err <= allowed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << what << ": got " << got << ", want " << want << " (error " << err << ", "
           << err / UlpOf(scale) << " ulps; allowed " << allowed << ")";
}

// Compares n floats, the components of one result, against n doubles with one tolerance.
inline ::testing::AssertionResult NearRefN(const float* got, const double* want, int n,
                                           Tolerance tol) {
    double scale = 0;
    for (int i = 0; i < n; ++i)
        if (std::isfinite(want[i])) scale = std::max(scale, std::fabs(want[i]));
    for (int i = 0; i < n; ++i) {
        auto r = NearRef(("component " + std::to_string(i)).c_str(), got[i], want[i], tol, scale);
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

// Fills an object with a byte pattern so that "left untouched" can be checked exactly.
template <typename T>
void FillSentinel(T* object) {
    std::memset(object, 0xA5, sizeof(T));
}
template <typename T>
bool IsSentinel(const T& object) {
    T expected;
    FillSentinel(&expected);
    return std::memcmp(&object, &expected, sizeof(T)) == 0;
}
