// Internal view of the dispatcher: the live table, the per-set sparse tables, how a set is
// chosen and installed, and the seams that tests, benchmarks and vantor-mathinfo use.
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
// and 3DNow! tables are full.
extern const MathDispatchTable kMathPortable;
extern const MathDispatchTable kMathX86;
extern const MathDispatchTable kMathSSE;
extern const MathDispatchTable kMathSSE2;
extern const MathDispatchTable kMath3DNow;
extern const MathDispatchTable kMath3DNowExt;
extern const MathDispatchTable kMathAVX2FMA;

// Copies the non-null slots of a sparse table over a table; the other slots stay.
void ApplyMathSet(MathDispatchTable* table, const MathDispatchTable& set);

// ---- The implementation sets -------------------------------------------------------------

// The processor this library is built for. The x86 tier and the x86 sets exist only in an
// x86 build, the NEON array forms only in an ARM64 build; elsewhere their tables are empty
// (absent_sets.cpp) and they do not run.
#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool kMathBuiltForX86 = true;
#else
inline constexpr bool kMathBuiltForX86 = false;
#endif
#if defined(__aarch64__)
inline constexpr bool kMathBuiltForArm64 = true;
#else
inline constexpr bool kMathBuiltForArm64 = false;
#endif

// Portable is the portable table alone; X86 adds the x86 tier, as every selection does;
// SSE, SSE2 and 3DNow! go over X86, the extended refinement over 3DNow!, and AVX2 + FMA
// over SSE2 (the slots it does not fill keep the SSE2 set's).
enum class MathSet { Portable, X86, SSE, SSE2, ThreeDNow, ThreeDNowExt, AVX2FMA };
inline constexpr MathSet kAllMathSets[] = {
    MathSet::Portable,  MathSet::X86,          MathSet::SSE,    MathSet::SSE2,
    MathSet::ThreeDNow, MathSet::ThreeDNowExt, MathSet::AVX2FMA};

// The name people read: "portable", "x86", "SSE", "SSE2", "3DNow!", "3DNow!ext",
// "AVX2 + FMA". MathSlotImplementation, vantor-mathinfo and the benchmark report show it.
const char* MathSetDisplayName(MathSet set);
// The same name as an identifier, for test parameters and benchmark labels: the display
// name without the characters other than letters, digits and '_' ("3DNow", "3DNowext",
// "AVX2FMA").
const char* MathSetName(MathSet set);
// Whether this machine can execute the set's code: every set but AVX2 + FMA runs on any
// x86-64 processor (3DNow! through its SSE2 stand-in); AVX2 + FMA needs the host's units,
// whatever VANTOR_CPU says. Outside x86 only the portable set runs. Tests and benchmarks
// skip the sets that cannot run.
bool MathSetRunsHere(MathSet set);

// ---- Selection ---------------------------------------------------------------------------

// What the machine allows, as the selection reads it: facts only, no decision.
struct MathFacts {
    bool portableOnly = false;  // the registry switch "DisableMathSIMD" reads 1
    // ProcessorSupports: both the processor and the operating system support the set.
    bool sse = false;
    bool sse2 = false;
    bool threeDNow = false;
    // The processor's second reading, which decides how much of the 3DNow! set goes in:
    // the MMX bit of leaf 1 and, from leaf 0x80000001, the 3DNow!, 3DNow! extensions and
    // AMD MMX extensions bits; and whether the vendor string is "AuthenticAMD".
    bool mmx = false;
    bool threeDNowBit = false;
    bool threeDNowExtBit = false;
    bool amdMmxExtBit = false;
    bool amdVendor = false;
    // AVX2 + FMA: leaf 1 ECX's AVX, FMA and OSXSAVE bits, leaf 7's AVX2 bit, and whether
    // XGETBV(0) shows the operating system saving the XMM and YMM state.
    bool avx = false;
    bool avx2 = false;
    bool fma = false;
    bool osxsave = false;
    bool ymmState = false;
    // AVX-512 for the array operations: leaf 7 EBX's AVX512F and AVX512VL bits, and whether
    // XGETBV(0) shows the opmask and both halves of the ZMM state saved as well.
    bool avx512f = false;
    bool avx512vl = false;
    bool zmmState = false;
};

// The registry switch "DisableMathSIMD": 1 keeps the library on portable code.
uint32_t ReadDisableMathSIMD();

// Reads the registry switch and, unless it keeps the library portable (the selection then
// asks nothing more), the processor and the operating system.
MathFacts ReadMathFacts();

// ---- The array operations ----------------------------------------------------------------

// Slot numbers of the array table, generated from its list.
enum MathArraySlot : int {
#define MATH_ARRAY_OP(ret, name, params, args) MathArraySlot_##name,
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
    MathArraySlotCount
};

// One pointer per array operation, in the list's order.
struct MathArrayDispatchTable {
#define MATH_ARRAY_OP(ret, name, params, args) ret(*name) params;
#include "vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
};

// The live array table, filled by the same selection as g_mathDispatch.
extern __attribute__((visibility("hidden"))) MathArrayDispatchTable g_mathArrayDispatch;

// The array sets. The x86 ones each go over the one before it (the slots it does not fill
// keep that set's): portable, SSE2, AVX2 + FMA, AVX-512 (F and VL). NEON, ARM64's, goes
// over the portable forms.
enum class MathArraySet { Portable, SSE2, AVX2FMA, AVX512, NEON };
inline constexpr MathArraySet kAllMathArraySets[] = {MathArraySet::Portable, MathArraySet::SSE2,
                                                     MathArraySet::AVX2FMA, MathArraySet::AVX512,
                                                     MathArraySet::NEON};
extern const MathArrayDispatchTable kMathArrayPortable;
extern const MathArrayDispatchTable kMathArraySSE2;
extern const MathArrayDispatchTable kMathArrayAVX2FMA;
extern const MathArrayDispatchTable kMathArrayAVX512;
extern const MathArrayDispatchTable kMathArrayNEON;

// "portable", "SSE2", "AVX2 + FMA", "AVX-512", "NEON"; and as identifiers: "Portable",
// "SSE2", "AVX2FMA", "AVX512", "NEON".
const char* MathArraySetDisplayName(MathArraySet set);
const char* MathArraySetName(MathArraySet set);
// Whether the host can execute the set's code, whatever VANTOR_CPU says.
bool MathArraySetRunsHere(MathArraySet set);
// Fills the live array table as the set's selection would (the layers below it first).
void InstallMathArraySet(MathArraySet set);
// Which set's implementation fills an array slot: a display name, "first-use" or "empty".
const char* MathArraySlotImplementation(int slot);
const char* MathArraySlotName(int slot);

// ---- Selection outcome ---------------------------------------------------------------------

// A selection's outcome: the set that fills the table and the state reported. They part
// only when 3DNow! is chosen but the second reading keeps the set out: state 1 over X86.
// arrays is the set that fills the array table.
struct MathChoice {
    MathSet set;
    uint32_t state;
    MathArraySet arrays = MathArraySet::Portable;
};

// The order of preference, in one place: the registry switch, then AVX2 + FMA (all five of
// its facts), 3DNow!, SSE2, SSE. For the array table: the registry switch, then AVX-512
// (the AVX2 + FMA facts and its own three), AVX2 + FMA, SSE2, portable. Outside x86 the
// table is portable whatever the facts say, and on ARM64 the array table is NEON unless the
// registry switch keeps it portable.
MathChoice ChooseMathSet(const MathFacts& facts);
// A set forced by a test or a benchmark, with the state its selection reports.
MathChoice MathChoiceOf(MathSet set);
// Fills the live table for a choice (the portable table, then each layer of the set) and
// sets the state, which it returns. Selection, its test seams and the benchmarks all come
// here: SelectMathImplementations with ChooseMathSet(ReadMathFacts()).
uint32_t InstallMathChoice(const MathChoice& choice);

// InstallMathChoice(MathChoiceOf(set)): the live table as that set's selection fills it,
// bypassing processor and registry. MathChoiceOf gives the array table the set that
// processor would get: SSE2 for the SSE2 set, AVX2 + FMA for AVX2 + FMA, portable else.
void MathUseSetForTest(MathSet set);

// Which set's implementation fills a slot of the live table: a display name,
// "first-use" or "empty".
const char* MathSlotImplementation(int slot);
const char* MathSlotName(int slot);
