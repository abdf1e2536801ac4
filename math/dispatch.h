// Internal view of the dispatcher: the live table, the per-set sparse tables, and the
// seams that tests, benchmarks and vantor-mathinfo use.
#pragma once

#include <cstdint>

#include "vantor_math.h"

// Slot numbers, generated from the one list.
enum MathSlot : int {
#define MATH_OP(ret, name, params, args) MathSlot_##name,
#include "vantor_math_ops.h"
#undef MATH_OP
    MathSlotCount
};
static_assert(MathSlotCount == 57, "the dispatch table has 57 slots");

// The live table and the selection state. Hidden, so that a public entry reaches the table
// without a detour through the global offset table.
extern __attribute__((visibility("hidden"))) MathDispatchTable g_mathDispatch;
extern __attribute__((visibility("hidden"))) uint32_t g_mathSelectionState;

// Sparse tables: a set's slots hold its implementations, the others are null. The portable
// table is full. Applying a set copies its non-null slots and leaves the rest.
extern const MathDispatchTable kMathPortable;
extern const MathDispatchTable kMathX86;
extern const MathDispatchTable kMathSSE;
extern const MathDispatchTable kMathSSE2;
extern const MathDispatchTable kMath3DNow;
extern const MathDispatchTable kMath3DNowExt;

void ApplyMathSet(MathDispatchTable* table, const MathDispatchTable& set);

// The registry switch "DisableMathSIMD": 1 keeps the library on portable code.
uint32_t ReadDisableMathSIMD();

// Writes the 3DNow! set (and its extended refinement) when the processor's second reading
// allows it; see processor.cpp.
void Install3DNowSet(MathDispatchTable* table);

// The implementation sets, as tests and benchmarks name them.
enum class MathSet { Portable, X86, SSE, SSE2, ThreeDNow, ThreeDNowExt };
inline constexpr MathSet kAllMathSets[] = {MathSet::Portable,  MathSet::X86,
                                           MathSet::SSE,       MathSet::SSE2,
                                           MathSet::ThreeDNow, MathSet::ThreeDNowExt};
const char* MathSetName(MathSet set);

// Fills the live table as the selection would for this set (portable, plus the x86 tier,
// plus the set's slots) and sets the matching state. Bypasses processor and registry.
void MathUseSetForTest(MathSet set);

// Which set's implementation fills a slot of the live table: "portable", "x86", "SSE",
// "SSE2", "3DNow!", "3DNow!ext", "first-use" or "empty".
const char* MathSlotImplementation(int slot);
const char* MathSlotName(int slot);
