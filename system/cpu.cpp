// CPUID on the host, or the answers of the stand-in processor VANTOR_CPU names.
#include "system/cpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VANTOR_HAVE_CPUID 1
#else
#define VANTOR_HAVE_CPUID 0
#endif

namespace {

using namespace cpu_bits;

// The features every stand-in has besides the interesting ones: x87, the paging and
// machine-check bits, the time-stamp counter and CMPXCHG8B.
constexpr uint32_t kP5Base = 0x000001bf;  // FPU VME DE PSE TSC MSR MCE CX8
constexpr uint32_t kP6Base = 0x0003f9ff;  // and PAE SEP MTRR PGE MCA CMOV PAT PSE36

constexpr FakeCpu kProfiles[] = {
    {"pentium-mmx", "GenuineIntel", 1, 0x00000543, kP5Base | kLeaf1EdxMmx, 0, 0},
    {"pentium-iii", "GenuineIntel", 3, 0x00000672,
     kP6Base | kLeaf1EdxMmx | kLeaf1EdxFxsr | kLeaf1EdxSse, 0, 0},
    {"pentium-4", "GenuineIntel", 2, 0x00000f12,
     kP6Base | kLeaf1EdxMmx | kLeaf1EdxFxsr | kLeaf1EdxSse | kLeaf1EdxSse2, 0x80000004, 0},
    {"k6-2", "AuthenticAMD", 1, 0x0000058c, kP5Base | kLeaf1EdxMmx, 0x80000005,
     kP5Base | kLeaf1EdxMmx | kExt1Edx3DNow},
    {"athlon-xp", "AuthenticAMD", 1, 0x00000681,
     kP6Base | kLeaf1EdxMmx | kLeaf1EdxFxsr | kLeaf1EdxSse, 0x80000008,
     kP6Base | kLeaf1EdxMmx | kLeaf1EdxFxsr | kExt1EdxAmdMmxExt | kExt1Edx3DNowExt | kExt1Edx3DNow},
    {nullptr, "", 0, 0, 0, 0, 0},
};

struct CpuState {
    bool resolved = false;  // VANTOR_CPU has been read
    const FakeCpu* fromEnvironment = nullptr;
    bool testOverride = false;  // a test chose the processor
    const FakeCpu* fromTest = nullptr;
    bool fault = false;
    uint64_t calls = 0;
};
CpuState g_cpu;

// Reads VANTOR_CPU once; an unknown name is a warning on stderr and means the host.
const FakeCpu* ActiveFake() {
    if (g_cpu.testOverride) return g_cpu.fromTest;
    if (!g_cpu.resolved) {
        g_cpu.resolved = true;
        const char* name = std::getenv("VANTOR_CPU");
        if (name != nullptr && name[0] != '\0' && std::strcmp(name, "host") != 0) {
            g_cpu.fromEnvironment = FindCpuProfile(name);
            if (g_cpu.fromEnvironment == nullptr) {
                std::fprintf(stderr,
                             "vantor: warning: VANTOR_CPU=\"%s\" names no known processor (host, "
                             "pentium-mmx, pentium-iii, pentium-4, k6-2, athlon-xp); using the "
                             "host processor\n",
                             name);
            }
        }
    }
    return g_cpu.fromEnvironment;
}

void FakeCpuid(const FakeCpu& cpu, uint32_t leaf, CpuidRegs* out) {
    *out = {};
    if (leaf == 0) {
        out->eax = cpu.maxLeaf;
        std::memcpy(&out->ebx, cpu.vendor, 4);
        std::memcpy(&out->edx, cpu.vendor + 4, 4);
        std::memcpy(&out->ecx, cpu.vendor + 8, 4);
    } else if (leaf == 1 && cpu.maxLeaf >= 1) {
        out->eax = cpu.leaf1Eax;
        out->edx = cpu.leaf1Edx;
    } else if (leaf == 0x80000000) {
        out->eax = cpu.maxExtLeaf;
    } else if (leaf == 0x80000001 && cpu.maxExtLeaf >= 0x80000001) {
        out->eax = cpu.leaf1Eax;
        out->edx = cpu.ext1Edx;
    }
}

}  // namespace

const FakeCpu* CpuProfiles() { return kProfiles; }

const FakeCpu* FindCpuProfile(const char* name) {
    for (const FakeCpu* p = kProfiles; p->name != nullptr; ++p)
        if (std::strcmp(p->name, name) == 0) return p;
    return nullptr;
}

const char* CpuProfileName() {
    const FakeCpu* fake = ActiveFake();
    return fake != nullptr ? fake->name : "host";
}

bool Cpuid(uint32_t leaf, CpuidRegs* out) {
    ++g_cpu.calls;
    *out = {};
    if (g_cpu.fault) return false;
    if (const FakeCpu* fake = ActiveFake()) {
        FakeCpuid(*fake, leaf, out);
        return true;
    }
#if VANTOR_HAVE_CPUID
    __cpuid_count(leaf, 0, out->eax, out->ebx, out->ecx, out->edx);
    return true;
#else
    return false;
#endif
}

void CpuUseFakeForTest(const FakeCpu* cpu) {
    g_cpu.testOverride = cpu != nullptr;
    g_cpu.fromTest = cpu;
}

void CpuSetFaultForTest(bool fault) { g_cpu.fault = fault; }

uint64_t CpuidCallCount() { return g_cpu.calls; }
