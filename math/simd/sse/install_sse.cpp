// The SSE set's slots (selection state 3).
#include "install_sse.h"

const MathDispatchTable kMathSSE = MakeSSETable();
