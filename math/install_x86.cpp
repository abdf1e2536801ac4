// The x86 tier: slots 0 to 7, applied on every processor.
#include "dispatch.h"
#include "impl.h"

const MathDispatchTable kMathX86 = {};
