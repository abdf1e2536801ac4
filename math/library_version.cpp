// The version of the library as built: the header's numbers, compiled in, so that a program
// can compare them with those of the header it was compiled against.
#include "vantor_math.h"

extern "C" uint32_t MathLibraryVersion(void) { return VANTOR_MATH_VERSION; }
