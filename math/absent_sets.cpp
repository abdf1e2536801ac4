// The sets this processor's build leaves out, as empty sparse tables: the x86 tier and the
// x86 sets outside x86, the NEON array forms outside ARM64. Every set keeps its name, its
// place in the lists that tests, benchmarks and vantor-mathinfo walk, and its table; an
// empty table installs nothing, and MathSetRunsHere says the set cannot run here.
#include "dispatch.h"

#if !defined(__x86_64__) && !defined(__i386__)
const MathDispatchTable kMathX86 = {};
const MathDispatchTable kMathSSE = {};
const MathDispatchTable kMathSSE2 = {};
const MathDispatchTable kMath3DNow = {};
const MathDispatchTable kMath3DNowExt = {};
const MathDispatchTable kMathAVX2FMA = {};
const MathArrayDispatchTable kMathArraySSE2 = {};
const MathArrayDispatchTable kMathArrayAVX2FMA = {};
const MathArrayDispatchTable kMathArrayAVX512 = {};
#endif

#if !defined(__aarch64__)
const MathArrayDispatchTable kMathArrayNEON = {};
#endif
