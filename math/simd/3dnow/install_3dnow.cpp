// The 3DNow! set (all 57 slots) and its extended refinement (5 slots).
#include "../../dispatch.h"
#include "../../impl.h"

const MathDispatchTable kMath3DNow = {};
const MathDispatchTable kMath3DNowExt = {};
