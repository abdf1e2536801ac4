// The tests' tolerances: the one table in math/mathinfo/math_tolerances.h, which
// vantor-mathaccuracy reads too.
#include "math/mathinfo/math_tolerances.h"
#include "math_test_support.h"

Tolerance MathTolerance(MathSlot slot, MathSet set) {
    const MathToleranceFigures f = MathToleranceFor(slot, set);
    return {f.abs, f.rel};
}
