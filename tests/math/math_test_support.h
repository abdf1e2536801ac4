// Shared pieces of the math tests: the parameterisation over implementation sets, the
// tolerance table and comparison helpers.
#pragma once

#include <gtest/gtest.h>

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
                         << " set needs AVX, AVX2, FMA and the operating system's YMM state, "
                            "which this machine lacks";
        MathUseSetForTest(GetParam());
    }
    void TearDown() override { SelectMathImplementations(0); }
    MathSet Set() const { return GetParam(); }
    bool IsPortableTier() const { return Set() == MathSet::Portable || Set() == MathSet::X86; }
};

#define INSTANTIATE_MATH_SETS(fixture)                                           \
    INSTANTIATE_TEST_SUITE_P(Sets, fixture, ::testing::ValuesIn(kAllMathSets),   \
                             [](const ::testing::TestParamInfo<MathSet>& info) { \
                                 return std::string(MathSetName(info.param));    \
                             })

// How far a result may be from the double-precision reference: |got - want| <= abs +
// rel * |want|. One row per operation, for the portable tier and for the SIMD sets.
struct Tolerance {
    double abs;
    double rel;
};
Tolerance MathTolerance(MathSlot slot, MathSet set);

inline ::testing::AssertionResult NearRef(const char* what, double got, double want,
                                          Tolerance tol) {
    if (std::isnan(want) && std::isnan(got)) return ::testing::AssertionSuccess();
    if (std::isinf(want) && got == want) return ::testing::AssertionSuccess();
    const double err = std::fabs(got - want);
    if (err <= tol.abs + tol.rel * std::fabs(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << what << ": got " << got << ", want " << want << " (error " << err << ")";
}

// Compares n floats against n doubles with one tolerance.
inline ::testing::AssertionResult NearRefN(const float* got, const double* want, int n,
                                           Tolerance tol) {
    for (int i = 0; i < n; ++i) {
        auto r = NearRef(("component " + std::to_string(i)).c_str(), got[i], want[i], tol);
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
