// Every operation under every set against its double-precision reference, over the first
// inputs of vantor-mathaccuracy's fixed set (random, plus each operation's edges): any error
// beyond the figure of math/math_tolerances.h fails, so a precision regression fails the
// suite and not only the benchmark report.
#include "math_accuracy.h"
#include "math_test_support.h"

namespace {

// A quarter of the benchmark's inputs: every pattern of the operations' own cases recurs
// within them, and the whole table runs in well under a second.
constexpr int kCases = vantor_bench::kAccuracyCases / 4;

class AccuracyTest : public MathSetTest {};
INSTANTIATE_MATH_SETS(AccuracyTest);

TEST_P(AccuracyTest, EveryOperationWithinItsTolerance) {
    for (const std::string& op : vantor_bench::MeasuredOperations()) {
        const MathUlps tol = MathToleranceFor(op, Set());
        vantor_bench::Accuracy a;
        std::vector<vantor_bench::Sample> samples;
        ASSERT_TRUE(vantor_bench::MeasureOperation(op, kCases, tol, &a, &samples))
            << op << " has no reference";
        EXPECT_EQ(a.failures, 0) << op << ": cases that failed where the reference did not";
        EXPECT_LE(a.toleranceUse, 1)
            << op << ": " << a.ulps << " ulps of the result, " << a.floorUlps
            << " of its terms, against " << tol.ulps << " + " << tol.floor << " of the terms"
            << " (worst at input case " << a.worst << ")";
    }
}

}  // namespace
