// Declarations of every implementation of every dispatched operation, one family of
// symbols per set: Name_Portable, Name_X86, Name_SSE, Name_SSE2, Name_3DNow, Name_3DNowExt,
// Name_AVX2FMA.
// A set defines only the slots it owns; its sparse table (dispatch.h) lists them.
#pragma once

#include "vantor_math.h"

#define MATH_OP(ret, name, params, args) \
    ret name##_Portable params;          \
    ret name##_X86 params;               \
    ret name##_SSE params;               \
    ret name##_SSE2 params;              \
    ret name##_3DNow params;             \
    ret name##_3DNowExt params;          \
    ret name##_AVX2FMA params;
#include "vantor_math_ops.h"
#undef MATH_OP
