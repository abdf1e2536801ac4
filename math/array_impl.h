// Declarations of every implementation of every array operation, one family of symbols per
// array set: Name_Portable, Name_SSE2, Name_AVX2FMA, Name_AVX512, Name_NEON. A set defines only the
// slots it owns; its sparse table (dispatch.h) lists them.
#pragma once

#include "vantor_math.h"

#define MATH_ARRAY_OP(ret, name, params, args) \
    ret name##_Portable params;                \
    ret name##_SSE2 params;                    \
    ret name##_AVX2FMA params;                 \
    ret name##_AVX512 params;                  \
    ret name##_NEON params;
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
