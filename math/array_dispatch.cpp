// The array table: public entries, first-use entries, the portable table and how a set
// fills the table. The selection itself is SelectMathImplementations' (dispatch.cpp): it
// fills this table whenever it fills the 57 slots.
#include <array>
#include <iterator>

#include "array_impl.h"
#include "dispatch.h"
#include "system/cpu.h"

namespace {

// First-use entries: select (which fills this table too), then call the slot.
#define MATH_ARRAY_OP(ret, name, params, args) \
    ret name##_FirstUse params {               \
        SelectMathImplementations(1);          \
        return g_mathArrayDispatch.name args;  \
    }
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP

constexpr MathArrayDispatchTable kArrayFirstUse = {
#define MATH_ARRAY_OP(ret, name, params, args) name##_FirstUse,
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
};

}  // namespace

MathArrayDispatchTable g_mathArrayDispatch = kArrayFirstUse;

const MathArrayDispatchTable kMathArrayPortable = {
#define MATH_ARRAY_OP(ret, name, params, args) .name = name##_Portable,
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
};

// Public entries: one indirect call, no test.
extern "C" {
#define MATH_ARRAY_OP(ret, name, params, args) \
    ret name params { return g_mathArrayDispatch.name args; }
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
}

namespace {

// Each array set: display name, identifier and sparse table, in MathArraySet order; each
// goes over the one before it.
struct ArraySetInfo {
    const char* label;
    const char* id;
    const MathArrayDispatchTable* slots;
};
constexpr ArraySetInfo kArraySets[] = {
    {"portable", "Portable", &kMathArrayPortable},
    {"SSE2", "SSE2", &kMathArraySSE2},
    {"AVX2 + FMA", "AVX2FMA", &kMathArrayAVX2FMA},
    {"AVX-512", "AVX512", &kMathArrayAVX512},
    {"NEON", "NEON", &kMathArrayNEON},
};
static_assert(std::size(kArraySets) == std::size(kAllMathArraySets));

void ApplyArraySet(MathArrayDispatchTable* table, const MathArrayDispatchTable& set) {
#define MATH_ARRAY_OP(ret, name, params, args) \
    if (set.name != nullptr) table->name = set.name;
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
}

}  // namespace

const char* MathArraySetDisplayName(MathArraySet set) {
    return kArraySets[static_cast<int>(set)].label;
}

const char* MathArraySetName(MathArraySet set) { return kArraySets[static_cast<int>(set)].id; }

bool MathArraySetRunsHere(MathArraySet set) {
    switch (set) {
        case MathArraySet::Portable: return true;
        case MathArraySet::SSE2: return kMathBuiltForX86;  // SSE2 is part of x86-64
        case MathArraySet::AVX2FMA: return kMathBuiltForX86 && HostRunsAvx2Fma();
        case MathArraySet::AVX512: return kMathBuiltForX86 && HostRunsAvx2Fma() && HostRunsAvx512();
        case MathArraySet::NEON: return kMathBuiltForArm64;  // part of every ARMv8-A processor
    }
    return false;
}

void InstallMathArraySet(MathArraySet set) {
    g_mathArrayDispatch = kMathArrayPortable;
    // NEON goes over the portable forms alone; each x86 set over the ones before it.
    const int first = set == MathArraySet::NEON ? static_cast<int>(set) : 1;
    for (int s = first; s <= static_cast<int>(set); ++s)
        ApplyArraySet(&g_mathArrayDispatch, *kArraySets[s].slots);
}

const char* MathArraySlotName(int slot) {
    static const char* const kNames[] = {
#define MATH_ARRAY_OP(ret, name, params, args) #name,
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
    };
    return slot >= 0 && slot < MathArraySlotCount ? kNames[slot] : "?";
}

const char* MathArraySlotImplementation(int slot) {
    int index = 0;
#define MATH_ARRAY_OP(ret, name, params, args)                                   \
    if (index++ == slot) {                                                       \
        if (g_mathArrayDispatch.name == nullptr) return "empty";                 \
        if (g_mathArrayDispatch.name == kArrayFirstUse.name) return "first-use"; \
        for (const ArraySetInfo& set : kArraySets)                               \
            if (set.slots->name == g_mathArrayDispatch.name) return set.label;   \
        return "unknown";                                                        \
    }
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
    return "?";
}
