// Array operations of the NEON set (ARM64, where every processor has NEON). The set is
// selected at first use on ARM64 unless the registry switch keeps the portable forms; a slot
// it does not fill keeps its portable form. It fills none yet: the forms are still to come,
// each bit for bit the portable single operation's result (which sums in double precision).
#include "math/array_impl.h"
#include "math/dispatch.h"

const MathArrayDispatchTable kMathArrayNEON = {};
