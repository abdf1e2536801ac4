// The 3DNow! set's scalar kernels: argument and result in lane 1 of a pair.
#pragma once

#include "pair_3dnow.h"

namespace threednow {

// (cos x, sin x) for the angle in lane 1; |x| of 8192 pi or more gives (1, 0). Absolute
// error below about 5e-7.
Pair CosSinScalar(Pair x);
// (sin x, sin x); 0 for |x| of 8192 pi or more.
Pair SinScalar(Pair x);
// The arc cosine of lane 1 in lane 1 (error about 1e-7); 0 for |x| > 1.
Pair AcosScalar(Pair x);
// The angle of the point (x, y) (lane 1 of each), -pi to pi, in lane 1; (0, 0) gives 0.
Pair Atan2Scalar(Pair x, Pair y);

}  // namespace threednow
