// Built where the x86 tier and the x86 sets are not (every processor but x86): their tests
// call that code directly and are left out, and these say so in every run instead of the
// run silently counting fewer tests.
#include <gtest/gtest.h>

namespace {

class X86OnlyTests : public ::testing::TestWithParam<const char*> {};

TEST_P(X86OnlyTests, SkippedOnThisProcessor) {
    GTEST_SKIP() << GetParam()
                 << ": the x86 tier and the SSE, SSE2, 3DNow! and AVX2 + FMA sets are built for "
                    "x86 processors only; this build runs the portable forms";
}

INSTANTIATE_TEST_SUITE_P(Files, X86OnlyTests,
                         ::testing::Values("x86_tier_test", "simd_sse_test", "simd_3dnow_test",
                                           "simd_avx2_test"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
