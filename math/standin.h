// Stand-ins for operations whose portable implementation is not written yet. A stand-in
// says once on stderr that it ran and returns zero / null.
#pragma once

#include <cstdio>

#include "vantor_math.h"

void MathStandInCalled(const char* name);

template <typename Fn>
struct MathStandIn;
template <typename R, typename... A>
struct MathStandIn<R(A...)> {
    static R Call(A...) {
        MathStandInCalled("an unwritten operation");
        return R();
    }
};

// Function types of the slots: MathFn_Name.
#define MATH_OP(ret, name, params, args) using MathFn_##name = ret params;
#include "vantor_math_ops.h"
#undef MATH_OP

#define MATH_STANDIN(name) (&MathStandIn<MathFn_##name>::Call)
