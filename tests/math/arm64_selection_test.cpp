// Selection in an ARM64 build: no processor query, the 57 slots on their portable forms
// whatever the facts say, the NEON array forms unless the registry switch keeps the portable
// ones, and the x86 stand-ins of VANTOR_CPU refused with one warning. Other builds skip
// these, saying why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "math_test_support.h"
#include "system/cpu.h"
#include "system/registry.h"
#include "tests/support/child_process.h"

namespace {

class Arm64Selection : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kMathBuiltForArm64) GTEST_SKIP() << "ARM64 builds only: this build is not for ARM64";
        SelectMathImplementations(0);
    }
    void TearDown() override {
        SelectMathImplementations(0);
        CpuUseFakeForTest(nullptr);
        registry::UseFileForTest(nullptr);
        std::remove(file_.c_str());
    }
    // Points the registry at a file holding text; empty text: no file at all.
    void UseRegistry(const std::string& text) {
        std::remove(file_.c_str());
        if (!text.empty()) std::ofstream(file_) << text;
        registry::UseFileForTest(file_.c_str());
    }
    const std::string file_ =
        ::testing::TempDir() + "vantor_arm64_" + std::to_string(getpid()) + ".reg";
};

std::string Direct3D(const std::string& valueLine) {
    return "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Direct3D]\n" + valueLine + "\n";
}

// The state is the portable one and every slot holds its portable form, whatever the
// registry says; the switch decides only between the NEON and the portable array forms.
TEST_F(Arm64Selection, PortableSlotsAndNeonArraysUnlessTheSwitchSaysPortable) {
    const struct {
        const char* name;
        std::string registry;
        MathArraySet arrays;
    } kCases[] = {
        {"no file", "", MathArraySet::NEON},
        {"REG_DWORD 1", Direct3D("\"DisableMathSIMD\"=dword:00000001"), MathArraySet::Portable},
        {"REG_BINARY 01,00,00,00", Direct3D("\"DisableMathSIMD\"=hex:01,00,00,00"),
         MathArraySet::NEON},
        {"REG_DWORD 2", Direct3D("\"DisableMathSIMD\"=dword:00000002"), MathArraySet::NEON},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SelectMathImplementations(0);
        UseRegistry(c.registry);
        EXPECT_EQ(SelectMathImplementations(1), MATH_SELECTION_PORTABLE);
        EXPECT_EQ(ChooseMathSet(ReadMathFacts()).arrays, c.arrays);
        for (int slot = 0; slot < MathSlotCount; ++slot)
            EXPECT_STREQ(MathSlotImplementation(slot), "portable") << MathSlotName(slot);
        const MathArrayDispatchTable& expected =
            c.arrays == MathArraySet::NEON ? kMathArrayNEON : kMathArrayPortable;
#define MATH_ARRAY_OP(ret, name, params, args)                                    \
    EXPECT_EQ(g_mathArrayDispatch.name,                                           \
              expected.name != nullptr ? expected.name : kMathArrayPortable.name) \
        << #name;
#include "math/vantor_math_array_ops.h"
#undef MATH_ARRAY_OP
    }
}

// Facts that claim every x86 set (as a test seam could fake them) still select no x86
// code: none is built here, and the sets say they cannot run.
TEST_F(Arm64Selection, NoX86SetIsChosenOrRunsHere) {
    MathFacts facts;
    facts.sse = facts.sse2 = facts.threeDNow = facts.mmx = facts.threeDNowBit = true;
    facts.avx = facts.avx2 = facts.fma = facts.osxsave = facts.ymmState = true;
    const MathChoice choice = ChooseMathSet(facts);
    EXPECT_EQ(choice.set, MathSet::Portable);
    EXPECT_EQ(choice.state, MATH_SELECTION_PORTABLE);
    EXPECT_EQ(choice.arrays, MathArraySet::NEON);
    for (MathSet set : kAllMathSets)
        EXPECT_EQ(MathSetRunsHere(set), set == MathSet::Portable) << MathSetDisplayName(set);
    for (MathArraySet set : kAllMathArraySets)
        EXPECT_EQ(MathArraySetRunsHere(set),
                  set == MathArraySet::Portable || set == MathArraySet::NEON)
            << MathArraySetDisplayName(set);
}

// vantor-mathinfo as a user runs it with an x86 stand-in named: one warning, the host used,
// and the report says what runs and why.
TEST_F(Arm64Selection, X86StandInsAreRefusedWithOneWarning) {
    const std::string folder = ::testing::TempDir();
    const std::string base = folder + "/arm64_mathinfo_" + std::to_string(getpid());
    for (const char* profile : {"pentium-4", "k6-2", "x86-64-v3"}) {
        SCOPED_TRACE(profile);
        const int code = test_support::WaitProgram(test_support::StartProgram(
            VANTOR_MATHINFO_PATH, {}, folder,
            {std::string("VANTOR_CPU=") + profile, "VANTOR_REGISTRY=/nonexistent"}, base));
        const std::string out = test_support::ReadAll(base + ".out");
        const std::string err = test_support::ReadAll(base + ".err");
        EXPECT_EQ(code, 0) << err;
        const std::string warning = "vantor: warning: VANTOR_CPU=\"" + std::string(profile) +
                                    "\" names an x86 processor and this is an ARM64 processor "
                                    "(aarch64): using the host processor\n";
        EXPECT_EQ(err, warning);
        EXPECT_NE(out.find("Processor: host, ARM64 (aarch64): no CPUID"), std::string::npos) << out;
        EXPECT_NE(out.find("Selection state: 0 (portable code)"), std::string::npos) << out;
        EXPECT_NE(out.find("the 57 slots hold their portable forms"), std::string::npos) << out;
        EXPECT_NE(out.find("Array operations: the NEON forms"), std::string::npos) << out;
    }
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
}

}  // namespace
