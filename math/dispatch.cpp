// The dispatch table: public entries, first-use entries, selection and reset.
// This file defines the exported functions under the operations' own names, so the header's
// calls through the table are off here.
#define VANTOR_MATH_NO_TABLE_CALLS
#include "dispatch.h"

#include <array>
#include <iterator>

#include "impl.h"
#include "system/cpu.h"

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

// What the header's calls read: the address of the live table, never changing, so that a
// program's copy of it (copy relocation) is as good as the library's.
extern "C" const MathDispatchTable* const MathDispatch = &g_mathDispatch;

// Exported entries, for programs built before the header called through the table and for
// the operations' addresses: one indirect call, no test.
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

namespace {

// Each set: its display name, the set it goes over, its own sparse table and the state its
// selection reports. In MathSet order.
struct SetInfo {
    const char* label;
    MathSet base;
    const MathDispatchTable* slots;
    uint32_t state;
};
constexpr SetInfo kSets[] = {
    {"portable", MathSet::Portable, &kMathPortable, MATH_SELECTION_PORTABLE},
    {"x86", MathSet::Portable, &kMathX86, MATH_SELECTION_PORTABLE},
    {"SSE", MathSet::X86, &kMathSSE, MATH_SELECTION_SSE},
    {"SSE2", MathSet::X86, &kMathSSE2, MATH_SELECTION_SSE2},
    {"3DNow!", MathSet::X86, &kMath3DNow, MATH_SELECTION_3DNOW},
    {"3DNow!ext", MathSet::ThreeDNow, &kMath3DNowExt, MATH_SELECTION_3DNOW},
    {"AVX2 + FMA", MathSet::SSE2, &kMathAVX2FMA, MATH_SELECTION_AVX2_FMA},
};
static_assert(std::size(kSets) == std::size(kAllMathSets));

const SetInfo& Info(MathSet set) { return kSets[static_cast<int>(set)]; }

// The identifiers, derived from the display names once, at compile time.
struct Identifier {
    char text[16] = {};
};

constexpr Identifier IdentifierOf(const char* name) {
    Identifier id;
    int n = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        const bool keep = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                          (*c >= '0' && *c <= '9') || *c == '_';
        if (keep) id.text[n++] = *c;
    }
    return id;
}

constexpr auto kIdentifiers = [] {
    std::array<Identifier, std::size(kSets)> ids;
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = IdentifierOf(kSets[i].label);
    return ids;
}();

// The live table as a set fills it: its base first, then its own slots.
void Fill(MathDispatchTable* table, MathSet set) {
    if (set == MathSet::Portable) {
        *table = kMathPortable;
        return;
    }
    Fill(table, Info(set).base);
    ApplyMathSet(table, *Info(set).slots);
}

}  // namespace

const char* MathSetDisplayName(MathSet set) { return Info(set).label; }

const char* MathSetName(MathSet set) { return kIdentifiers[static_cast<int>(set)].text; }

bool MathSetRunsHere(MathSet set) {
    if (!kMathBuiltForX86) return set == MathSet::Portable;
    return set != MathSet::AVX2FMA || HostRunsAvx2Fma();
}

namespace {

// The 57-slot table's choice.
MathChoice ChooseTableSet(const MathFacts& facts) {
    // Outside x86 the portable forms are all there is (no x86 tier either).
    if (!kMathBuiltForX86) return {MathSet::Portable, MATH_SELECTION_PORTABLE};
    if (facts.portableOnly) return {MathSet::X86, MATH_SELECTION_PORTABLE};
    // First: no processor has both 3DNow! and AVX2, and every older one lacks a fact.
    if (facts.avx && facts.avx2 && facts.fma && facts.osxsave && facts.ymmState)
        return MathChoiceOf(MathSet::AVX2FMA);
    if (facts.threeDNow) {
        // Without the MMX or 3DNow! bit nothing of the set is written, though the state
        // still says 3DNow!.
        if (!facts.mmx || !facts.threeDNowBit) return {MathSet::X86, MATH_SELECTION_3DNOW};
        const bool extended = facts.amdVendor && facts.threeDNowExtBit && facts.amdMmxExtBit;
        return {extended ? MathSet::ThreeDNowExt : MathSet::ThreeDNow, MATH_SELECTION_3DNOW};
    }
    if (facts.sse2) return MathChoiceOf(MathSet::SSE2);
    if (facts.sse) return MathChoiceOf(MathSet::SSE);
    return MathChoiceOf(MathSet::X86);
}

bool HasAvx2Fma(const MathFacts& facts) {
    return facts.avx && facts.avx2 && facts.fma && facts.osxsave && facts.ymmState;
}

// The array table's choice: every wider set needs everything the narrower one does.
MathArraySet ChooseArraySet(const MathFacts& facts) {
    if (facts.portableOnly) return MathArraySet::Portable;
    if (kMathBuiltForArm64) return MathArraySet::NEON;
    if (!kMathBuiltForX86) return MathArraySet::Portable;
    if (HasAvx2Fma(facts) && facts.avx512f && facts.avx512vl && facts.zmmState)
        return MathArraySet::AVX512;
    if (HasAvx2Fma(facts)) return MathArraySet::AVX2FMA;
    if (facts.sse2) return MathArraySet::SSE2;
    return MathArraySet::Portable;
}

}  // namespace

MathChoice ChooseMathSet(const MathFacts& facts) {
    MathChoice choice = ChooseTableSet(facts);
    choice.arrays = ChooseArraySet(facts);
    return choice;
}

MathChoice MathChoiceOf(MathSet set) {
    const MathArraySet arrays = set == MathSet::AVX2FMA ? MathArraySet::AVX2FMA
                                : set == MathSet::SSE2  ? MathArraySet::SSE2
                                                        : MathArraySet::Portable;
    return {set, Info(set).state, arrays};
}

uint32_t InstallMathChoice(const MathChoice& choice) {
    Fill(&g_mathDispatch, choice.set);
    InstallMathArraySet(choice.arrays);
    g_mathSelectionState = choice.state;
    return g_mathSelectionState;
}

extern "C" uint32_t SelectMathImplementations(int32_t enable) {
    if (enable == 0) {
        g_mathDispatch = kMathPortable;
        g_mathArrayDispatch = kMathArrayPortable;
        g_mathSelectionState = MATH_SELECTION_NONE;
        return g_mathSelectionState;
    }
    if (g_mathSelectionState != MATH_SELECTION_NONE) return g_mathSelectionState;
    // State 0 with the x86 tier (outside x86: the portable forms) before anything is read,
    // so that a call made while the facts are read would reach working code instead of
    // selecting again.
    InstallMathChoice(MathChoiceOf(kMathBuiltForX86 ? MathSet::X86 : MathSet::Portable));
    return InstallMathChoice(ChooseMathSet(ReadMathFacts()));
}

void MathUseSetForTest(MathSet set) { InstallMathChoice(MathChoiceOf(set)); }

const char* MathSlotName(int slot) {
    static const char* const kNames[] = {
#define MATH_OP(ret, name, params, args) #name,
#include "vantor_math_ops.h"
#undef MATH_OP
    };
    return slot >= 0 && slot < MathSlotCount ? kNames[slot] : "?";
}

const char* MathSlotImplementation(int slot) {
    // Sets in MathSet order, so that a slot the SSE2 set shares with the SSE set is named
    // after SSE; no other set shares an implementation.
    int index = 0;
#define MATH_OP(ret, name, params, args)                                  \
    if (index++ == slot) {                                                \
        if (g_mathDispatch.name == nullptr) return "empty";               \
        if (g_mathDispatch.name == kFirstUse.name) return "first-use";    \
        for (const SetInfo& set : kSets)                                  \
            if (set.slots->name == g_mathDispatch.name) return set.label; \
        return "unknown";                                                 \
    }
#include "vantor_math_ops.h"
#undef MATH_OP
    return "?";
}
