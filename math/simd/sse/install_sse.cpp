// The SSE set's slots.
#include "../../dispatch.h"
#include "../../impl.h"

const MathDispatchTable kMathSSE = {};
