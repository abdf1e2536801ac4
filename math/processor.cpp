// Processor and operating-system tests, the registry switch, and the 3DNow! installation.
#include "dispatch.h"

extern "C" int32_t ProcessorSupports(int32_t) { return 0; }

uint32_t ReadDisableMathSIMD() { return 0; }

void Install3DNowSet(MathDispatchTable*) {}
