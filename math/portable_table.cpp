// The portable table: slot k holds the portable implementation of slot k's operation,
// generated from the one list.
#include "dispatch.h"
#include "impl.h"

const MathDispatchTable kMathPortable = {
#define MATH_OP(ret, name, params, args) .name = name##_Portable,
#include "vantor_math_ops.h"
#undef MATH_OP
};
