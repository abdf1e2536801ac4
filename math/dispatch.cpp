// The dispatch table: public entries, first-use entries, selection and reset.
#include "dispatch.h"

#include <cstdio>

#include "impl.h"

namespace {

// First-use entries: select, then call whatever the slot holds afterwards. Slots 55 and
// 56 get one too, so that no call can go through an empty slot.
#define MATH_OP(ret, name, params, args) \
    ret name##_FirstUse params {         \
        SelectMathImplementations(1);    \
        return g_mathDispatch.name args; \
    }
#include "vantor_math_ops.h"
#undef MATH_OP

constexpr MathDispatchTable kFirstUse = {
#define MATH_OP(ret, name, params, args) name##_FirstUse,
#include "vantor_math_ops.h"
#undef MATH_OP
};

}  // namespace

MathDispatchTable g_mathDispatch = kFirstUse;
uint32_t g_mathSelectionState = MATH_SELECTION_NONE;

// Public entries: one indirect call, no test.
extern "C" {
#define MATH_OP(ret, name, params, args) \
    ret name params { return g_mathDispatch.name args; }
#include "vantor_math_ops.h"
#undef MATH_OP
}

void ApplyMathSet(MathDispatchTable* table, const MathDispatchTable& set) {
#define MATH_OP(ret, name, params, args) \
    if (set.name != nullptr) table->name = set.name;
#include "vantor_math_ops.h"
#undef MATH_OP
}

extern "C" uint32_t SelectMathImplementations(int32_t enable) {
    if (enable == 0) {
        g_mathDispatch = kMathPortable;
        g_mathSelectionState = MATH_SELECTION_NONE;
        return g_mathSelectionState;
    }
    if (g_mathSelectionState != MATH_SELECTION_NONE) return g_mathSelectionState;

    g_mathSelectionState = MATH_SELECTION_PORTABLE;
    g_mathDispatch = kMathPortable;
    ApplyMathSet(&g_mathDispatch, kMathX86);
    if (ReadDisableMathSIMD() == 1) return g_mathSelectionState;

    if (ProcessorSupports(7)) {
        Install3DNowSet(&g_mathDispatch);
        g_mathSelectionState = MATH_SELECTION_3DNOW;
    } else if (ProcessorSupports(10)) {
        ApplyMathSet(&g_mathDispatch, kMathSSE2);
        g_mathSelectionState = MATH_SELECTION_SSE2;
    } else if (ProcessorSupports(6)) {
        ApplyMathSet(&g_mathDispatch, kMathSSE);
        g_mathSelectionState = MATH_SELECTION_SSE;
    }
    return g_mathSelectionState;
}

const char* MathSetName(MathSet set) {
    switch (set) {
        case MathSet::Portable: return "Portable";
        case MathSet::X86: return "X86";
        case MathSet::SSE: return "SSE";
        case MathSet::SSE2: return "SSE2";
        case MathSet::ThreeDNow: return "3DNow";
        case MathSet::ThreeDNowExt: return "3DNowExt";
    }
    return "?";
}

void MathUseSetForTest(MathSet set) {
    g_mathDispatch = kMathPortable;
    g_mathSelectionState = MATH_SELECTION_PORTABLE;
    if (set == MathSet::Portable) return;
    ApplyMathSet(&g_mathDispatch, kMathX86);
    switch (set) {
        case MathSet::SSE:
            ApplyMathSet(&g_mathDispatch, kMathSSE);
            g_mathSelectionState = MATH_SELECTION_SSE;
            break;
        case MathSet::SSE2:
            ApplyMathSet(&g_mathDispatch, kMathSSE2);
            g_mathSelectionState = MATH_SELECTION_SSE2;
            break;
        case MathSet::ThreeDNowExt:
            ApplyMathSet(&g_mathDispatch, kMath3DNow);
            ApplyMathSet(&g_mathDispatch, kMath3DNowExt);
            g_mathSelectionState = MATH_SELECTION_3DNOW;
            break;
        case MathSet::ThreeDNow:
            ApplyMathSet(&g_mathDispatch, kMath3DNow);
            g_mathSelectionState = MATH_SELECTION_3DNOW;
            break;
        default: break;
    }
}

const char* MathSlotName(int slot) {
    static const char* const kNames[] = {
#define MATH_OP(ret, name, params, args) #name,
#include "vantor_math_ops.h"
#undef MATH_OP
    };
    return slot >= 0 && slot < MathSlotCount ? kNames[slot] : "?";
}

const char* MathSlotImplementation(int slot) {
    // Later sets first: the extended refinement and the sets share no pointers with the
    // portable table, but SSE2 reuses SSE implementations, so SSE is named first.
    const struct {
        const MathDispatchTable* table;
        const char* label;
    } kSets[] = {{&kMath3DNowExt, "3DNow!ext"}, {&kMath3DNow, "3DNow!"}, {&kMathSSE, "SSE"},
                 {&kMathSSE2, "SSE2"},          {&kMathX86, "x86"},      {&kFirstUse, "first-use"}};
    int index = 0;
#define MATH_OP(ret, name, params, args)                                  \
    if (index++ == slot) {                                                \
        if (g_mathDispatch.name == nullptr) return "empty";               \
        for (const auto& set : kSets)                                     \
            if (set.table->name == g_mathDispatch.name) return set.label; \
        if (g_mathDispatch.name == kMathPortable.name) return "portable"; \
        return "unknown";                                                 \
    }
#include "vantor_math_ops.h"
#undef MATH_OP
    return "?";
}
