// The dispatcher: slot names, its states and transitions, and what each slot holds after
// selection, with faked processors, operating systems and registry files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "math/impl.h"
#include "math_test_support.h"
#include "system/cpu.h"
#include "system/registry.h"
#include "system/version.h"

namespace {

TEST(DispatchTable, SlotOrderFollowsTheList) {
    EXPECT_STREQ(MathSlotName(0), "Vec2Transform");
    EXPECT_STREQ(MathSlotName(MathSlot_Mat4Multiply), "Mat4Multiply");
    EXPECT_EQ(MathSlot_Mat4RotationX, 30);
    EXPECT_EQ(MathSlot_QuatExp, 56);
}

// The header's calls: each operation of the list is a macro that calls through the live
// table (compared without spaces), and MathDispatch is the live table.
#define EXPANDED_TEXT(x) TEXT_OF(x)
// Two levels are needed: TEXT_OF stringizes its argument as written, so EXPANDED_TEXT lets the
// preprocessor first expand the operation's macro call `name args` and only then turns the result
// into text.
#define TEXT_OF(x) #x
// Stringizing collapses whitespace to single spaces, so removing spaces alone is enough to make
// two spacings of the same tokens compare equal.
std::string WithoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// The operations list is included with MATH_OP defined as one expectation per operation: the
// header macro applied to its own argument list must expand to exactly "(MathDispatch->name
// args)".
TEST(DispatchCalls, EveryOperationCallsThroughTheLiveTable) {
    // The macros read through MathDispatch, so this pointer equality is what makes g_mathDispatch
    // the table that every macro call uses.
    EXPECT_EQ(MathDispatch, &g_mathDispatch);
#define MATH_OP(ret, name, params, args)               \
    EXPECT_EQ(WithoutSpaces(EXPANDED_TEXT(name args)), \
              WithoutSpaces("(MathDispatch->" #name #args ")"));
#include "vantor_math_ops.h"
#undef MATH_OP
}

// Whatever the live table holds is what runs, for the header's calls, the exported
// functions and their addresses alike: a fake put into one slot answers all three.
Mat4* FakeTranspose(Mat4* out, const Mat4*) {
    // The marker 42 and the null return are both checked by the test below, so each path can show
    // that this fake ran.
    out->_11 = 42;
    return nullptr;
}

TEST(DispatchCalls, TheTableDecidesForEveryPath) {
    // The whole table is copied so it can be restored after the test; the expectations inside the
    // loop are nonfatal, so the restore is still reached.
    const MathDispatchTable saved = g_mathDispatch;
    g_mathDispatch.Mat4Transpose = FakeTranspose;
    // Without a following '(' the function-like macro does not expand, so this takes the address
    // of the exported function rather than going through the macro.
    Mat4* (*const address)(Mat4*, const Mat4*) = &Mat4Transpose;
    const Mat4 m = {};
    // Path 0 uses the header macro, path 1 puts the name in parentheses to suppress the macro and
    // call the exported function, and path 2 calls through the address taken above.
    for (int path = 0; path < 3; ++path) {
        Mat4 out = {};
        Mat4* got = path == 0   ? Mat4Transpose(&out, &m)
                    : path == 1 ? (Mat4Transpose)(&out, &m)
                                : address(&out, &m);
        EXPECT_EQ(got, nullptr) << "path " << path;
        EXPECT_EQ(out._11, 42.0f) << "path " << path;
    }
    g_mathDispatch = saved;
}

// ---- Helpers ---------------------------------------------------------------------------

using AnyFn = void (*)();
// Slot copies the table as a plain array, which needs the table to be exactly MathSlotCount
// function pointers with no padding or other members.
static_assert(sizeof(MathDispatchTable) == MathSlotCount * sizeof(AnyFn));

// Reads a slot by index instead of by member name, by copying the table's bytes into an array of
// function pointers; slot must be in [0, MathSlotCount).
AnyFn Slot(const MathDispatchTable& table, int slot) {
    AnyFn all[MathSlotCount];
    std::memcpy(all, &table, sizeof all);
    return all[slot];
}

// Looks up a named fake processor profile; a missing name is a nonfatal failure that names it, and
// null is still returned.
const FakeCpu* Cpu(const char* name) {
    const FakeCpu* cpu = FindCpuProfile(name);
    EXPECT_NE(cpu, nullptr) << name;
    return cpu;
}

// The fixture's default system is an NT platform. The cases below vary the same fields: a first
// field of false makes the version query fail, and a last field of false is the "without SSE
// state" case.
constexpr FakeOs kNt = {true, VER_PLATFORM_WIN32_NT, 5, 1, 2600, true};

// The process id keeps separate runs of the binary apart, including the fresh process a death test
// starts; nothing ever writes "absent.reg", so that path stands for having no registry file.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "vantor_dispatch_" + std::to_string(getpid()) + "_" + name;
}

// Writes a registry file and returns its path.
std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = TempPath(name);
    // Binary mode stops newline translation, so the CRLF case reaches the reader exactly as
    // written; write failures are not reported.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Builds a REGEDIT4 file with the single key HKLM\Software\Microsoft\Direct3D holding the given
// value line.
std::string Direct3DFile(const std::string& valueLine) {
    return "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Direct3D]\n" + valueLine + "\n";
}

// Every test starts from a reset table with a known processor, an NT system and no registry
// file, and puts the real seams back afterwards.
class Dispatch : public ::testing::Test {
  protected:
    // The skip comes first, so builds other than x86 never touch the seams. Resetting with 0 puts
    // the portable table back and sets the state to NONE. The pentium-4 profile on NT selects SSE2
    // in the tests below.
    void SetUp() override {
        SKIP_UNLESS_X86_BUILD();
        SelectMathImplementations(0);
        CpuUseFakeForTest(Cpu("pentium-4"));
        OsUseFakeForTest(&kNt);
        registry::UseFileForTest(TempPath("absent.reg").c_str());
    }
    // Resets the table and returns every seam to the real processor, system and registry, then
    // deletes the registry files this test wrote.
    void TearDown() override {
        SelectMathImplementations(0);
        CpuUseFakeForTest(nullptr);
        CpuSetFaultForTest(false);
        CpuHideHostAvx2ForTest(false);
        OsUseFakeForTest(nullptr);
        registry::UseFileForTest(nullptr);
        for (const auto& path : files_) std::remove(path.c_str());
    }
    // Each call rewrites the same temporary file and points the registry reader at it; the path is
    // recorded so TearDown can delete it.
    void UseRegistry(const std::string& text) {
        files_.push_back(WriteFile("registry.reg", text));
        registry::UseFileForTest(files_.back().c_str());
    }
    std::vector<std::string> files_;
};

// ---- Which implementation each slot should hold ----------------------------------------

// The slots each set owns.
bool InSseColumn(int s) {
    // These are the slot indices the SSE set may fill; for example slot 12 is outside the column
    // and slot 13 is inside. EachSetStaysInItsColumn and Expected both depend on this list.
    return s <= 11 || s == 13 || (s >= 16 && s <= 22) || s == 24 || s == 25 || s == 27 || s == 28 ||
           s == 44 || (s >= 47 && s <= 54);
}
// The SSE2 column is the SSE column without slot 44, plus slots 30 and 31.
bool InSse2Column(int s) { return (InSseColumn(s) && s != 44) || s == 30 || s == 31; }
bool In3DNowExtColumn(int s) { return s == 15 || s == 18 || s == 24 || s == 38 || s == 39; }

// What selection leaves in a slot: the set's implementation where the set has written one
// (a set still being written has empty slots), else the x86 tier or portable code.
AnyFn Expected(int slot, uint32_t state, bool install3DNow, bool install3DNowExt) {
    // Slots 0 to 7 fall back to the x86 tier, since kMathX86 fills exactly those (see
    // EachSetStaysInItsColumn), and the rest fall back to portable code. A set replaces the
    // fallback only where it owns the slot and its entry is not null.
    AnyFn base = slot < 8 ? Slot(kMathX86, slot) : Slot(kMathPortable, slot);
    auto over = [&](const MathDispatchTable& set, bool owns) {
        if (owns && Slot(set, slot) != nullptr) base = Slot(set, slot);
    };
    // AVX2+FMA applies SSE2 first and then its own entries, so AVX2 wins wherever both have one.
    // In the 3DNow! state the sets apply only when the flags say they were installed; for example
    // "3DNow! without MMX" keeps x86 and portable code.
    switch (state) {
        case MATH_SELECTION_SSE: over(kMathSSE, InSseColumn(slot)); break;
        case MATH_SELECTION_SSE2: over(kMathSSE2, InSse2Column(slot)); break;
        case MATH_SELECTION_AVX2_FMA:  // over the SSE2 set; it may fill any slot
            over(kMathSSE2, InSse2Column(slot));
            over(kMathAVX2FMA, true);
            break;
        case MATH_SELECTION_3DNOW:
            if (install3DNow) over(kMath3DNow, true);
            if (install3DNow && install3DNowExt) over(kMath3DNowExt, In3DNowExtColumn(slot));
            break;
        default: break;
    }
    return base;
}

// Compares every slot. A mismatch names the slot and the implementation it actually holds, which
// MathSlotImplementation reports.
void ExpectTable(uint32_t state, bool install3DNow = true, bool install3DNowExt = false) {
    for (int slot = 0; slot < MathSlotCount; ++slot)
        EXPECT_EQ(Slot(g_mathDispatch, slot), Expected(slot, state, install3DNow, install3DNowExt))
            << "slot " << slot << " " << MathSlotName(slot) << " holds "
            << MathSlotImplementation(slot);
}

// ---- The sets themselves ---------------------------------------------------------------

TEST(DispatchSets, EachSetStaysInItsColumn) {
    // Portable code must fill every slot and x86 must fill exactly slots 0 to 7. Every other set
    // must leave the slots outside its column empty.
    SKIP_UNLESS_X86_BUILD();
    for (int s = 0; s < MathSlotCount; ++s) {
        SCOPED_TRACE(MathSlotName(s));
        EXPECT_NE(Slot(kMathPortable, s), nullptr);
        EXPECT_EQ(Slot(kMathX86, s) != nullptr, s < 8);
        EXPECT_TRUE(InSseColumn(s) || Slot(kMathSSE, s) == nullptr);
        EXPECT_TRUE(InSse2Column(s) || Slot(kMathSSE2, s) == nullptr);
        EXPECT_TRUE(In3DNowExtColumn(s) || Slot(kMath3DNowExt, s) == nullptr);
        // SSE2 installs the SSE implementation wherever the two sets share a slot, except
        // its own yaw-pitch-roll quaternion.
        const bool shared = s != MathSlot_QuatRotationYawPitchRoll && InSseColumn(s) &&
                            InSse2Column(s) && Slot(kMathSSE, s) != nullptr &&
                            Slot(kMathSSE2, s) != nullptr;
        // Reads as "not shared, or the same pointer": where SSE and SSE2 both have an entry
        // outside the yaw-pitch-roll slot, SSE2 must hold the SSE function itself.
        EXPECT_TRUE(!shared || Slot(kMathSSE2, s) == Slot(kMathSSE, s));
    }
}

// The name people read, the identifier test parameters and benchmark labels carry (the
// display name without its other characters), and the name MathSlotImplementation gives a
// slot the set fills.
TEST(DispatchSets, OneSpellingOfEachSetsName) {
    // ownSlot is a slot the set fills itself. SSE2 uses slot 30, which is outside the SSE column,
    // so its entry cannot be a shared SSE implementation that would report "SSE".
    SKIP_UNLESS_X86_BUILD();
    const struct {
        MathSet set;
        const char* display;
        const char* identifier;
        int ownSlot;
    } kCases[] = {
        {MathSet::Portable, "portable", "portable", MathSlot_Vec2Transform},
        {MathSet::X86, "x86", "x86", MathSlot_Vec2Transform},
        {MathSet::SSE, "SSE", "SSE", MathSlot_Vec2Transform},
        {MathSet::SSE2, "SSE2", "SSE2", MathSlot_Mat4RotationX},
        {MathSet::ThreeDNow, "3DNow!", "3DNow", MathSlot_Vec2Transform},
        {MathSet::ThreeDNowExt, "3DNow!ext", "3DNowext", MathSlot_Mat4Inverse},
        {MathSet::AVX2FMA, "AVX2 + FMA", "AVX2FMA", MathSlot_Mat4Multiply},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.display);
        EXPECT_STREQ(MathSetDisplayName(c.set), c.display);
        EXPECT_STREQ(MathSetName(c.set), c.identifier);
        // Installs the one set directly, without selecting, so the name read back comes from that
        // set alone.
        MathUseSetForTest(c.set);
        EXPECT_STREQ(MathSlotImplementation(c.ownSlot), c.display);
    }
    // Leaves the table reset, because this test installs sets without the fixture's teardown.
    SelectMathImplementations(0);
}

// ---- Choosing a set from the facts -------------------------------------------------------

MathFacts Facts(std::initializer_list<bool MathFacts::*> present) {
    MathFacts facts;
    // Sets each listed member through its member pointer; members not listed keep the
    // default-constructed value.
    for (bool MathFacts::*fact : present) facts.*fact = true;
    return facts;
}

// The order of preference and the 3DNow! set's second reading, from faked facts; the table
// each choice installs is the one selection leaves on such a machine.
TEST_F(Dispatch, ChoiceFromTheFacts) {
    using F = MathFacts;
    const auto avx2Fma = {&F::sse, &F::sse2, &F::avx, &F::avx2, &F::fma, &F::osxsave, &F::ymmState};
    const auto all3DNowExt = {&F::threeDNow,       &F::mmx,          &F::threeDNowBit,
                              &F::threeDNowExtBit, &F::amdMmxExtBit, &F::amdVendor};
    // Reading the cases in order: the registry switch beats every unit; AVX2+FMA needs all seven
    // facts; 3DNow! beats SSE2; and the mmx and bit facts count only when the threeDNow fact is
    // present. Without MMX or the bit, the state is still 3DNow!, but the set is x86.
    const struct {
        const char* name;
        MathFacts facts;
        MathSet set;
        uint32_t state;
    } kCases[] = {
        {"nothing", Facts({}), MathSet::X86, MATH_SELECTION_PORTABLE},
        {"SSE", Facts({&F::sse}), MathSet::SSE, MATH_SELECTION_SSE},
        {"SSE2 over SSE", Facts({&F::sse, &F::sse2}), MathSet::SSE2, MATH_SELECTION_SSE2},
        {"SSE2 alone", Facts({&F::sse2}), MathSet::SSE2, MATH_SELECTION_SSE2},
        {"3DNow! over SSE2", Facts({&F::sse, &F::sse2, &F::threeDNow, &F::mmx, &F::threeDNowBit}),
         MathSet::ThreeDNow, MATH_SELECTION_3DNOW},
        {"3DNow! without MMX", Facts({&F::sse2, &F::threeDNow, &F::threeDNowBit}), MathSet::X86,
         MATH_SELECTION_3DNOW},
        {"3DNow! without the bit on the second reading", Facts({&F::threeDNow, &F::mmx}),
         MathSet::X86, MATH_SELECTION_3DNOW},
        {"extended refinement", Facts(all3DNowExt), MathSet::ThreeDNowExt, MATH_SELECTION_3DNOW},
        {"extensions from another vendor",
         Facts({&F::threeDNow, &F::mmx, &F::threeDNowBit, &F::threeDNowExtBit, &F::amdMmxExtBit}),
         MathSet::ThreeDNow, MATH_SELECTION_3DNOW},
        {"without the AMD MMX extensions",
         Facts({&F::threeDNow, &F::mmx, &F::threeDNowBit, &F::threeDNowExtBit, &F::amdVendor}),
         MathSet::ThreeDNow, MATH_SELECTION_3DNOW},
        {"without the 3DNow! extensions",
         Facts({&F::threeDNow, &F::mmx, &F::threeDNowBit, &F::amdMmxExtBit, &F::amdVendor}),
         MathSet::ThreeDNow, MATH_SELECTION_3DNOW},
        {"second-reading bits without ProcessorSupports(7)",
         Facts({&F::sse, &F::mmx, &F::threeDNowBit}), MathSet::SSE, MATH_SELECTION_SSE},
        {"registry switch over everything",
         Facts({&F::portableOnly, &F::sse, &F::sse2, &F::threeDNow, &F::mmx, &F::threeDNowBit}),
         MathSet::X86, MATH_SELECTION_PORTABLE},
        {"AVX2 + FMA", Facts(avx2Fma), MathSet::AVX2FMA, MATH_SELECTION_AVX2_FMA},
        {"AVX2 + FMA over 3DNow!",
         Facts({&F::avx, &F::avx2, &F::fma, &F::osxsave, &F::ymmState, &F::threeDNow, &F::mmx,
                &F::threeDNowBit}),
         MathSet::AVX2FMA, MATH_SELECTION_AVX2_FMA},
        {"without AVX", Facts({&F::sse2, &F::avx2, &F::fma, &F::osxsave, &F::ymmState}),
         MathSet::SSE2, MATH_SELECTION_SSE2},
        {"without AVX2", Facts({&F::sse2, &F::avx, &F::fma, &F::osxsave, &F::ymmState}),
         MathSet::SSE2, MATH_SELECTION_SSE2},
        {"without FMA", Facts({&F::sse2, &F::avx, &F::avx2, &F::osxsave, &F::ymmState}),
         MathSet::SSE2, MATH_SELECTION_SSE2},
        {"without OSXSAVE", Facts({&F::sse2, &F::avx, &F::avx2, &F::fma, &F::ymmState}),
         MathSet::SSE2, MATH_SELECTION_SSE2},
        {"YMM state not saved", Facts({&F::sse2, &F::avx, &F::avx2, &F::fma, &F::osxsave}),
         MathSet::SSE2, MATH_SELECTION_SSE2},
        {"registry switch over AVX2 + FMA",
         Facts({&F::portableOnly, &F::sse2, &F::avx, &F::avx2, &F::fma, &F::osxsave, &F::ymmState}),
         MathSet::X86, MATH_SELECTION_PORTABLE},
    };
    // ChooseMathSet is only the decision; InstallMathChoice applies it and returns the state. The
    // 3DNow! sets count as installed only when the chosen set is one of them.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const MathChoice choice = ChooseMathSet(c.facts);
        EXPECT_EQ(choice.set, c.set) << MathSetDisplayName(choice.set);
        EXPECT_EQ(choice.state, c.state);
        EXPECT_EQ(InstallMathChoice(choice), c.state);
        ExpectTable(c.state, c.set == MathSet::ThreeDNow || c.set == MathSet::ThreeDNowExt,
                    c.set == MathSet::ThreeDNowExt);
    }
}

// ---- States and transitions ------------------------------------------------------------

struct Check {
    // Keeps the first failed condition only. In the separate process that runs these checks, the
    // outcome is reported through the exit code rather than through test expectations.
    const char* failure = nullptr;
    void operator()(bool ok, const char* what) {
        if (!ok && failure == nullptr) failure = what;
    }
};

// _Exit ends the process at once, without atexit handlers or static destructors. The exit code and
// the stderr line are what EXPECT_EXIT matches.
[[noreturn]] void Finish(const Check& check, const char* success) {
    if (check.failure != nullptr) {
        std::fprintf(stderr, "failed: %s\n", check.failure);
        std::_Exit(1);
    }
    std::fprintf(stderr, "%s\n", success);
    std::_Exit(0);
}

// After selection, every slot must hold a real implementation, not the entry that triggers
// selection.
void NoSlotIsFirstUse(Check& check) {
    for (int slot = 0; slot < MathSlotCount; ++slot)
        check(std::strcmp(MathSlotImplementation(slot), "first-use") != 0,
              "a slot still holds its first-use entry");
}

// Runs in a fresh process (see below): the table is as the process started.
void FirstCallSelectsOnceThenForwards() {
    Check check;
    check(g_mathSelectionState == MATH_SELECTION_NONE, "state is not 65535 at start");
    for (int slot = 0; slot < MathSlotCount; ++slot)
        check(std::strcmp(MathSlotImplementation(slot), "first-use") == 0,
              "a slot does not start with its first-use entry");
    // The seams are set before the first call because that call is what selects.
    CpuUseFakeForTest(FindCpuProfile("pentium-mmx"));
    OsUseFakeForTest(&kNt);
    registry::UseFileForTest(TempPath("absent.reg").c_str());
    const uint64_t cpuid0 = CpuidCallCount(), registry0 = registry::CallCount();

    // Worked example: row 1 of a is (1,2,0,0) and column 1 of b is (1,3,0,5), so out._11 = 1·1 +
    // 2·3 = 7. In the same way, _12 = 2, _33 = 2, _41 = 5 and _44 = 1.
    const Mat4 a = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Mat4 b = {1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1};
    Mat4 out;
    check(Mat4Multiply(&out, &a, &b) == &out, "the first call does not return its output");
    check(out._11 == 7 && out._12 == 2 && out._33 == 2 && out._41 == 5 && out._44 == 1,
          "the first call's result is wrong");
    // The MMX-only processor gets the portable state, yet slot 3 holds the x86 tier, because slots
    // below 8 fall back to x86.
    check(g_mathSelectionState == MATH_SELECTION_PORTABLE, "MMX-only processor is not state 0");
    check(std::strcmp(MathSlotImplementation(MathSlot_Mat4Multiply), "x86") == 0,
          "slot 3 does not hold the x86 tier");
    check(CpuidCallCount() > cpuid0, "selection did not examine the processor");
    check(registry::CallCount() > registry0, "selection did not read the registry");
    NoSlotIsFirstUse(check);

    // A second call and an explicit select must both reuse the state without examining the
    // processor or the registry again.
    const uint64_t cpuid1 = CpuidCallCount(), registry1 = registry::CallCount();
    Mat4Multiply(&out, &a, &b);
    check(SelectMathImplementations(1) == MATH_SELECTION_PORTABLE, "select again changed state");
    check(CpuidCallCount() == cpuid1 && registry::CallCount() == registry1,
          "later calls examined processor or registry again");
    Finish(check, "first use ok");
}

void QuatExpSlotHasAFirstUseEntry() {
    Check check;
    CpuUseFakeForTest(FindCpuProfile("pentium-iii"));
    OsUseFakeForTest(&kNt);
    registry::UseFileForTest(TempPath("absent.reg").c_str());
    // Slots 55 and 56 must also start with an entry that selects, so even the last operations in
    // the list trigger selection on first use.
    check(g_mathDispatch.QuatExp != nullptr && g_mathDispatch.QuatLn != nullptr,
          "slots 55 and 56 start empty");
    const Quat q = {0, 0, 0, 1};
    Quat out;
    QuatExp(&out, &q);
    check(g_mathSelectionState == MATH_SELECTION_SSE, "QuatExp did not select");
    NoSlotIsFirstUse(check);
    Finish(check, "quat first use ok");
}

// The first-use entries exist only until the first selection, so these run in a process of
// their own: the threadsafe death-test style starts the test binary afresh.
TEST(DispatchFirstUse, FirstCallSelectsOnceThenForwards) {
    SKIP_UNLESS_X86_BUILD();
    // The threadsafe style starts the test binary afresh, so the child sees the table as a new
    // process has it, before any selection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FirstCallSelectsOnceThenForwards(), ::testing::ExitedWithCode(0), "first use ok");
}

TEST(DispatchFirstUse, QuatExpSelectsLikeAnyOtherSlot) {
    SKIP_UNLESS_X86_BUILD();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QuatExpSlotHasAFirstUseEntry(), ::testing::ExitedWithCode(0), "quat first use ok");
}

// The fixture's pentium-4 selects SSE2. Resetting with 0 then returns NONE and puts portable code
// back in every slot.
TEST_F(Dispatch, ResetRestoresPortableUntilSelectedAgain) {
    const uint32_t first = SelectMathImplementations(1);
    EXPECT_EQ(first, MATH_SELECTION_SSE2);
    EXPECT_EQ(SelectMathImplementations(0), MATH_SELECTION_NONE);
    EXPECT_EQ(g_mathSelectionState, MATH_SELECTION_NONE);
    for (int slot = 0; slot < MathSlotCount; ++slot)
        EXPECT_EQ(Slot(g_mathDispatch, slot), Slot(kMathPortable, slot)) << MathSlotName(slot);

    // Calls now go straight to portable code: nothing selects.
    const uint64_t cpuid = CpuidCallCount(), reg = registry::CallCount();
    // m is 2 times the identity with a last row of (1,1,1,1). So (m·m)._11 = 4 and _41 =
    // (1,1,1,1)·(2,0,0,1) = 3.
    const Mat4 m = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
    Mat4 out;
    Mat4Multiply(&out, &m, &m);
    EXPECT_EQ(out._11, 4.0f);
    EXPECT_EQ(out._41, 3.0f);
    EXPECT_EQ(g_mathSelectionState, MATH_SELECTION_NONE);
    EXPECT_EQ(CpuidCallCount(), cpuid);
    EXPECT_EQ(registry::CallCount(), reg);

    // Selecting again after the reset reads the same fixture seams and gets the same state and
    // table.
    EXPECT_EQ(SelectMathImplementations(1), first);
    ExpectTable(first);
}

// The first select must consult the processor, the registry and the system version; the next
// selects, with any nonzero argument, must only return the stored state.
TEST_F(Dispatch, SecondSelectTouchesNeitherProcessorNorRegistry) {
    const uint64_t cpuid0 = CpuidCallCount(), reg0 = registry::CallCount(), os0 = OsCallCount();
    const uint32_t state = SelectMathImplementations(1);
    EXPECT_GT(CpuidCallCount(), cpuid0);
    EXPECT_GT(registry::CallCount(), reg0);
    const uint64_t cpuid1 = CpuidCallCount(), reg1 = registry::CallCount(), os1 = OsCallCount();
    EXPECT_GT(os1, os0);
    EXPECT_EQ(SelectMathImplementations(1), state);
    EXPECT_EQ(SelectMathImplementations(-7), state);  // any nonzero value selects
    EXPECT_EQ(CpuidCallCount(), cpuid1);
    EXPECT_EQ(registry::CallCount(), reg1);
    EXPECT_EQ(OsCallCount(), os1);
}

// ---- Processors ------------------------------------------------------------------------

// A processor that reports 3DNow! but not MMX, and variations on the extended refinement.
constexpr FakeCpu k3DNowWithoutMmx = {"test-no-mmx", "AuthenticAMD", 1,          0x580,
                                      0x000001bf,    0x80000001,     0x80000000u};
// Shares the family and model fields of the profile above but has a vendor string other than
// AuthenticAMD; it is expected to stop at plain 3DNow!.
constexpr FakeCpu kExtOtherVendor = {"test-other-vendor", "VantorTestCP", 1,          0x580,
                                     0x008001bf,          0x80000001,     0xc0400000u};
// Per its name, this profile lacks the AMD MMX extensions; it too is expected to install plain
// 3DNow! without the extended set.
constexpr FakeCpu kExtWithoutAmdMmx = {"test-no-mmxext", "AuthenticAMD", 1,          0x580,
                                       0x008001bf,       0x80000001,     0xc0000000u};

// x86-64-v3 whose operating system does not save the YMM state, and one without XGETBV.
const FakeCpu kV3WithoutYmmState = [] {
    // Copies the x86-64-v3 profile and changes only xcr0, so any change in the outcome comes from
    // that field alone.
    FakeCpu cpu = *FindCpuProfile("x86-64-v3");
    cpu.name = "test-v3-no-ymm";
    cpu.xcr0 = 0x3;
    return cpu;
}();
const FakeCpu kV3WithoutOsxsave = [] {
    FakeCpu cpu = *FindCpuProfile("x86-64-v3");
    cpu.name = "test-v3-no-osxsave";
    // Clears only the OSXSAVE bit of leaf 1 ECX and leaves the rest of the profile as it was.
    cpu.leaf1Ecx &= ~cpu_bits::kLeaf1EcxOsxsave;
    return cpu;
}();

TEST_F(Dispatch, EachProcessorGetsItsStateAndSlots) {
    const struct {
        const FakeCpu* cpu;
        uint32_t state;
        bool install3DNow, install3DNowExt;
    } kCases[] = {
        {Cpu("pentium-mmx"), MATH_SELECTION_PORTABLE, false, false},
        {Cpu("pentium-iii"), MATH_SELECTION_SSE, false, false},
        {Cpu("pentium-4"), MATH_SELECTION_SSE2, false, false},
        {Cpu("k6-2"), MATH_SELECTION_3DNOW, true, false},
        {Cpu("athlon-xp"), MATH_SELECTION_3DNOW, true, true},
        {&k3DNowWithoutMmx, MATH_SELECTION_3DNOW, false, false},
        {&kExtOtherVendor, MATH_SELECTION_3DNOW, true, false},
        {&kExtWithoutAmdMmx, MATH_SELECTION_3DNOW, true, false},
        // The stand-in reports its units only where this machine has them.
        {Cpu("x86-64-v3"), HostRunsAvx2Fma() ? MATH_SELECTION_AVX2_FMA : MATH_SELECTION_SSE2, false,
         false},
        {&kV3WithoutYmmState, MATH_SELECTION_SSE2, false, false},
        {&kV3WithoutOsxsave, MATH_SELECTION_SSE2, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cpu->name);
        SelectMathImplementations(0);
        CpuUseFakeForTest(c.cpu);
        EXPECT_EQ(SelectMathImplementations(1), c.state);
        ExpectTable(c.state, c.install3DNow, c.install3DNowExt);
        // The portable state still leaves slots 0 to 7 on the x86 tier.
        if (c.state == MATH_SELECTION_PORTABLE) {
            for (int slot = 0; slot < 8; ++slot) EXPECT_STREQ(MathSlotImplementation(slot), "x86");
        }
    }
}

// On a machine without the units the x86-64-v3 stand-in warns once and selects SSE2; a
// modern machine named pentium-4 stays on SSE2 too.
TEST_F(Dispatch, StandInsNeverSelectCodeTheHostCannotRun) {
    CpuHideHostAvx2ForTest(true);
    CpuUseFakeForTest(Cpu("x86-64-v3"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SelectMathImplementations(1), MATH_SELECTION_SSE2);
    ExpectTable(MATH_SELECTION_SSE2);
    // Selecting a second time after a reset must not repeat the warning: find and rfind land on
    // the same position only when it appears once.
    SelectMathImplementations(0);
    EXPECT_EQ(SelectMathImplementations(1), MATH_SELECTION_SSE2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string warning = "vantor: warning: VANTOR_CPU=\"x86-64-v3\"";
    EXPECT_NE(err.find(warning), std::string::npos) << err;
    EXPECT_EQ(err.find(warning), err.rfind(warning)) << "warned more than once: " << err;
    EXPECT_FALSE(MathSetRunsHere(MathSet::AVX2FMA));

    // With the host check restored, a pentium-4 profile still gets SSE2 even on a host that has
    // AVX2.
    CpuHideHostAvx2ForTest(false);
    SelectMathImplementations(0);
    CpuUseFakeForTest(Cpu("pentium-4"));
    EXPECT_EQ(SelectMathImplementations(1), MATH_SELECTION_SSE2);
}

TEST_F(Dispatch, AFaultingCpuidSelectsPortable) {
    CpuSetFaultForTest(true);
    // A faulting CPUID on a 9x system must give the portable state and table.
    const FakeOs win98se = {true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040a08ae, true};
    OsUseFakeForTest(&win98se);
    EXPECT_EQ(SelectMathImplementations(1), MATH_SELECTION_PORTABLE);
    ExpectTable(MATH_SELECTION_PORTABLE);
}

// ---- ProcessorSupports across operating systems ----------------------------------------

TEST_F(Dispatch, ProcessorSupportsByOperatingSystem) {
    const FakeCpu* p4 = Cpu("pentium-4");
    const FakeCpu* athlon = Cpu("athlon-xp");
    const struct {
        const char* name;
        FakeOs os;
        const FakeCpu* cpu;
        // Each count is the expected result for one feature number; 42 is an unknown feature and
        // must always give 0.
        int sse, threeDNow, sse2, mmx;  // features 6, 7, 10 and 3
    } kCases[] = {
        {"Windows 95 4.0", {true, VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, true}, p4, 0, 0, 0, 0},
        {"Windows 98 4.10 build 1372",
         {true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040a055c, true},
         p4,
         0,
         0,
         0,
         0},
        {"Windows 98 4.10 build 1373",
         {true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040a055d, true},
         p4,
         1,
         0,
         1,
         0},
        {"Windows 98 build 1373 without the high word",
         {true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1373, true},
         p4,
         1,
         0,
         1,
         0},
        {"Windows 98 4.10 build 1372, 3DNow!",
         {true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040a055c, true},
         athlon,
         0,
         1,
         0,
         0},
        {"9x 4.90", {true, VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0x045a0bb8, true}, p4, 1, 0, 1, 0},
        {"9x 5.0 build 0", {true, VER_PLATFORM_WIN32_WINDOWS, 5, 0, 0, true}, p4, 1, 0, 1, 0},
        {"NT", kNt, p4, 1, 0, 1, 1},
        {"NT, 3DNow!", kNt, athlon, 1, 1, 0, 1},
        // SSE2 comes from the processor's bit, SSE from the system's answer.
        {"NT without SSE state", {true, VER_PLATFORM_WIN32_NT, 5, 0, 2195, false}, p4, 0, 0, 1, 1},
        {"version query fails", {false, 0, 0, 0, 0, true}, athlon, 0, 0, 0, 0},
        {"version query fails on NT",
         {false, VER_PLATFORM_WIN32_NT, 0, 0, 0, true},
         athlon,
         0,
         1,
         0,
         0},
        {"Win32s", {true, VER_PLATFORM_WIN32s, 3, 10, 0, true}, athlon, 0, 0, 0, 0},
    };
    // Each case sets both seams and asks for the four features. From the table: SSE is withheld on
    // the oldest 9x builds and where NT lacks SSE state, while SSE2 follows the processor bit
    // whenever the system passes.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        OsUseFakeForTest(&c.os);
        CpuUseFakeForTest(c.cpu);
        EXPECT_EQ(ProcessorSupports(6) != 0, c.sse != 0);
        EXPECT_EQ(ProcessorSupports(7) != 0, c.threeDNow != 0);
        EXPECT_EQ(ProcessorSupports(10) != 0, c.sse2 != 0);
        EXPECT_EQ(ProcessorSupports(3) != 0, c.mmx != 0);
        EXPECT_EQ(ProcessorSupports(42), 0);
    }
}

// On the build where ProcessorSupports above reports neither SSE nor SSE2, the pentium-4 gets
// portable code; the next build gets SSE2.
TEST_F(Dispatch, Windows98Build1372KeepsSse2ProcessorPortable) {
    const FakeOs build1372 = {true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040a055c, true};
    const FakeOs build1373 = {true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040a055d, true};
    OsUseFakeForTest(&build1372);
    EXPECT_EQ(SelectMathImplementations(1), MATH_SELECTION_PORTABLE);
    SelectMathImplementations(0);
    OsUseFakeForTest(&build1373);
    EXPECT_EQ(SelectMathImplementations(1), MATH_SELECTION_SSE2);
}

TEST_F(Dispatch, FaultingCpuidClearsEveryBit) {
    CpuSetFaultForTest(true);
    CpuUseFakeForTest(Cpu("athlon-xp"));
    // Both an NT and a 9x system must report no SSE, 3DNow! or SSE2 when CPUID faults, even on the
    // athlon-xp profile.
    for (const FakeOs& os : {kNt, FakeOs{true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, true}}) {
        OsUseFakeForTest(&os);
        EXPECT_EQ(ProcessorSupports(6), 0);
        EXPECT_EQ(ProcessorSupports(7), 0);
        EXPECT_EQ(ProcessorSupports(10), 0);
    }
}

// ---- The registry switch ---------------------------------------------------------------

TEST_F(Dispatch, RegistrySwitch) {
    // In these cases only a REG_DWORD (dword or four-byte hex(4)) equal to 1, in the Direct3D key
    // itself under HKLM, gives state 0. Names match in any case, either header works, and
    // malformed lines are skipped. Other types, other values, other hives, sub-keys and a later
    // deletion all keep SSE2.
    const struct {
        const char* name;
        std::string file;  // empty: no file
        uint32_t state;    // on an SSE2 processor
    } kCases[] = {
        {"no file", "", MATH_SELECTION_SSE2},
        {"REG_DWORD 1", Direct3DFile("\"DisableMathSIMD\"=dword:00000001"), 0},
        {"REG_DWORD 1 written short", Direct3DFile("\"DisableMathSIMD\"=dword:1"), 0},
        {"names in another case",
         "REGEDIT4\n[hkey_local_machine\\SOFTWARE\\microsoft\\DIRECT3D]\n"
         "\"disablemathsimd\"=DWORD:00000001\n",
         0},
        {"version 5 header, CRLF",
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Direct3D]\r\n"
         "\"DisableMathSIMD\"=dword:00000001\r\n",
         0},
        {"REG_DWORD as hex(4)", Direct3DFile("\"DisableMathSIMD\"=hex(4):01,00,00,00"), 0},
        {"REG_BINARY 01,00,00,00", Direct3DFile("\"DisableMathSIMD\"=hex:01,00,00,00"),
         MATH_SELECTION_SSE2},
        {"REG_SZ \"1\"", Direct3DFile("\"DisableMathSIMD\"=\"1\""), MATH_SELECTION_SSE2},
        {"REG_DWORD 0", Direct3DFile("\"DisableMathSIMD\"=dword:00000000"), MATH_SELECTION_SSE2},
        {"REG_DWORD 2", Direct3DFile("\"DisableMathSIMD\"=dword:00000002"), MATH_SELECTION_SSE2},
        {"REG_DWORD 0x101", Direct3DFile("\"DisableMathSIMD\"=dword:00000101"),
         MATH_SELECTION_SSE2},
        {"REG_DWORD longer than 4 bytes",
         Direct3DFile("\"DisableMathSIMD\"=hex(4):01,00,00,00,00,00,00,00"), MATH_SELECTION_SSE2},
        {"under the current user",
         "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Direct3D]\n"
         "\"DisableMathSIMD\"=dword:00000001\n",
         MATH_SELECTION_SSE2},
        {"in a sub-key",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Direct3D\\Drivers]\n"
         "\"DisableMathSIMD\"=dword:00000001\n",
         MATH_SELECTION_SSE2},
        {"value deleted later in the file",
         Direct3DFile("\"DisableMathSIMD\"=dword:00000001\n\"DisableMathSIMD\"=-"),
         MATH_SELECTION_SSE2},
        {"malformed lines around a good one",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Direct3D]\n"
         "\"Broken=dword:1\n\"DisableMathSIMD\"=dword:00000001\n=\n[unterminated\n",
         0},
    };
    // Silences the reader's warnings about malformed lines during these cases; 650 puts the
    // default sink back.
    registry::SetWarningSink([](const char*) {});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A reset is needed before each case, because a second select never rereads the registry.
        SelectMathImplementations(0);
        if (c.file.empty())
            registry::UseFileForTest(TempPath("absent.reg").c_str());
        else
            UseRegistry(c.file);
        EXPECT_EQ(SelectMathImplementations(1), c.state);
        // Where the switch takes effect, the whole table must also match the portable choice.
        if (c.state == MATH_SELECTION_PORTABLE) ExpectTable(MATH_SELECTION_PORTABLE);
    }
    registry::SetWarningSink(nullptr);
}

}  // namespace

// Every slot of the portable table holds the portable implementation of its own operation,
// so nothing is missing and nothing is wired to a neighbour's slot.
TEST(DispatchTable, PortableTableHoldsEachOperationsPortableImplementation) {
// Each operation's member in the portable table must be that operation's own _Portable function,
// so none is missing or wired to another slot.
#define MATH_OP(ret, name, params, args) EXPECT_EQ(kMathPortable.name, &name##_Portable) << #name;
#include "math/vantor_math_ops.h"
#undef MATH_OP
}
