// NearlyEqual: the library's float comparison within 2^-23.
#include "vantor_math.h"

extern "C" int NearlyEqual(float a, float b) {
    // The difference is taken in double so that it is not rounded before the comparison.
    const double d = static_cast<double>(a) - static_cast<double>(b);
    return d >= -1.1920929e-7 && d <= 1.1920929e-7;
}
