// The SSE2 set's slots: the SSE implementations plus its own rotations and kernel.
#include "../../dispatch.h"
#include "../../impl.h"

const MathDispatchTable kMathSSE2 = {};
