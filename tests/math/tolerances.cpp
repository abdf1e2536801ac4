// The tests' tolerances: the one table in math/math_tolerances.h, which the accuracy check
// and vantor-mathaccuracy read too. A check that knows the magnitude of the terms its result
// sums sets Tolerance::terms; elsewhere the floor counts in units of the result itself.
#include "math/math_tolerances.h"
#include "math_test_support.h"

Tolerance MathTolerance(const char* op, MathSet set) {
    const MathUlps f = MathToleranceFor(op, set);
    return {0, 0, f.ulps, f.floor};
}
Tolerance MathTolerance(MathSlot slot, MathSet set) {
    return MathTolerance(kMathSlotNames[slot], set);
}
