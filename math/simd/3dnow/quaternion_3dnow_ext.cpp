// Extended 3DNow! QuatRotationMatrix: the decision mask taken with one byte-mask
// instruction; bit-identical to the 3DNow! version.
#include "set_3dnow_ext.h"

using namespace threednow;

namespace {

// The two compare masks packed to words; pmovmskb gives two bits per word:
// bits 0-1 (0 >= T0), 2-3 (T1 >= T2), 4-5 (T2 >= T3), 6-7 (T1 >= T3).
MatrixBranch DecideByByteMask(Pair m1, Pair m2) {
    const int32_t bits = pmovmskb(packssdw(m1, m2));
    const bool tracePositive = (bits & 0x03) == 0;
    const bool x = (bits & 0xcc) == 0xcc;
    const bool y = (bits & 0x30) != 0;
    return {tracePositive, !tracePositive && x, !tracePositive && !x && y};
}

}  // namespace

Quat* QuatRotationMatrix_3DNowExt(Quat* out, const Mat4* m) {
    return QuatFromMatrixWith<DecideByByteMask>(out, m);
}
