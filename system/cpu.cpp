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

// What the host is, for the warning that refuses an x86 stand-in elsewhere.
#if defined(__aarch64__)
constexpr const char* kHostArchitecture = "an ARM64 processor (aarch64)";
#else
constexpr const char* kHostArchitecture = "not an x86 processor";
#endif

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
    // A processor of the x86-64-v3 level: SSE3, SSSE3, FMA, CMPXCHG16B, SSE4.1, SSE4.2,
    // MOVBE, POPCNT, XSAVE, OSXSAVE, AVX, F16C in leaf 1 ECX; BMI1, AVX2, BMI2 in leaf 7;
    // SYSCALL, NX and long mode in leaf 0x80000001; XMM and YMM state enabled.
    {"x86-64-v3", "GenuineIntel", 0xd, 0x000306c3,
     kP6Base | kLeaf1EdxMmx | kLeaf1EdxFxsr | kLeaf1EdxSse | kLeaf1EdxSse2, 0x80000008,
     (1u << 11) | (1u << 20) | (1u << 29), 0x3ed83201u, kLeaf7EbxAvx2 | (1u << 3) | (1u << 8), 0x7,
     true},
    // x86-64-v4: the x86-64-v3 processor with AVX-512 F, DQ, CD, BW and VL in leaf 7 and
    // the opmask and ZMM state enabled.
    {"x86-64-v4", "GenuineIntel", 0xd, 0x00050654,
     kP6Base | kLeaf1EdxMmx | kLeaf1EdxFxsr | kLeaf1EdxSse | kLeaf1EdxSse2, 0x80000008,
     (1u << 11) | (1u << 20) | (1u << 29), 0x3ed83201u,
     kLeaf7EbxAvx2 | (1u << 3) | (1u << 8) | kLeaf7EbxAvx512f | (1u << 17) | (1u << 28) |
         (1u << 30) | kLeaf7EbxAvx512vl,
     0xe7, true, true},
    {nullptr, "", 0, 0, 0, 0, 0},
};

struct CpuState {
    bool resolved = false;  // VANTOR_CPU has been read
    const FakeCpu* fromEnvironment = nullptr;
    bool testOverride = false;  // a test chose the processor
    const FakeCpu* fromTest = nullptr;
    bool fault = false;
    bool avx2Warned = false;  // the x86-64-v3 stand-in's warning has been printed
    bool hideHostAvx2 = false;
    bool avx512Warned = false;  // the x86-64-v4 stand-in's warning has been printed
    bool hideHostAvx512 = false;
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
            if (g_cpu.fromEnvironment != nullptr && !VANTOR_HAVE_CPUID) {
                // The stand-ins are x86 processors: their code cannot run on this one.
                g_cpu.fromEnvironment = nullptr;
                std::fprintf(stderr,
                             "vantor: warning: VANTOR_CPU=\"%s\" names an x86 processor and "
                             "this is %s: using the host processor\n",
                             name, kHostArchitecture);
            } else if (g_cpu.fromEnvironment == nullptr) {
                std::fprintf(stderr,
                             "vantor: warning: VANTOR_CPU=\"%s\" names no known processor (host, "
                             "pentium-mmx, pentium-iii, pentium-4, k6-2, athlon-xp, x86-64-v3, "
                             "x86-64-v4); "
                             "using the host processor\n",
                             name);
            }
        }
    }
    return g_cpu.fromEnvironment;
}

// Called only where the build has CPUID.
[[maybe_unused]] void HostCpuid(uint32_t leaf, CpuidRegs* out) {
    *out = {};
#if VANTOR_HAVE_CPUID
    __cpuid_count(leaf, 0, out->eax, out->ebx, out->ecx, out->edx);
#else
    (void)leaf;
#endif
}

uint64_t HostXgetbv(uint32_t index) {
#if VANTOR_HAVE_CPUID
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
    return static_cast<uint64_t>(hi) << 32 | lo;
#else
    (void)index;
    return 0;
#endif
}

// A stand-in that needs the host's AVX2 + FMA is reported without them where the host
// lacks them, so that the selection falls back to the SSE2 set instead of choosing code
// this processor cannot run. Said once per process.
bool StandInKeepsAvx2(const FakeCpu& cpu) {
    if (!cpu.needsHostAvx2 || HostRunsAvx2Fma()) return true;
    if (!g_cpu.avx2Warned) {
        g_cpu.avx2Warned = true;
        std::fprintf(stderr,
                     "vantor: warning: VANTOR_CPU=\"%s\": this processor lacks AVX2, FMA or the "
                     "operating system's YMM state; reporting it without them\n",
                     cpu.name);
    }
    return false;
}

// Likewise for AVX-512: a stand-in that needs the host's AVX-512 F and VL is reported
// without its AVX-512 bits and ZMM state where the host lacks them. Said once per process.
bool StandInKeepsAvx512(const FakeCpu& cpu) {
    if (!cpu.needsHostAvx512 || HostRunsAvx512()) return true;
    if (!g_cpu.avx512Warned) {
        g_cpu.avx512Warned = true;
        std::fprintf(stderr,
                     "vantor: warning: VANTOR_CPU=\"%s\": this processor lacks AVX-512 F, VL or "
                     "the operating system's ZMM state; reporting it without them\n",
                     cpu.name);
    }
    return false;
}

// Every AVX-512 bit of leaf 7 EBX: F, DQ, IFMA, PF, ER, CD, BW, VL.
constexpr uint32_t kAvx512Ebx = kLeaf7EbxAvx512f | (1u << 17) | (1u << 21) | (1u << 26) |
                                (1u << 27) | (1u << 28) | (1u << 30) | kLeaf7EbxAvx512vl;

void FakeCpuid(const FakeCpu& cpu, uint32_t leaf, CpuidRegs* out) {
    *out = {};
    const bool avx2 = StandInKeepsAvx2(cpu);
    constexpr uint32_t kAvxEcx = kLeaf1EcxFma | kLeaf1EcxOsxsave | kLeaf1EcxAvx;
    if (leaf == 0) {
        out->eax = cpu.maxLeaf;
        std::memcpy(&out->ebx, cpu.vendor, 4);
        std::memcpy(&out->edx, cpu.vendor + 4, 4);
        std::memcpy(&out->ecx, cpu.vendor + 8, 4);
    } else if (leaf == 1 && cpu.maxLeaf >= 1) {
        out->eax = cpu.leaf1Eax;
        out->ecx = avx2 ? cpu.leaf1Ecx : cpu.leaf1Ecx & ~kAvxEcx;
        out->edx = cpu.leaf1Edx;
    } else if (leaf == 7 && cpu.maxLeaf >= 7) {
        out->ebx = avx2 ? cpu.leaf7Ebx : cpu.leaf7Ebx & ~kLeaf7EbxAvx2;
        if (!StandInKeepsAvx512(cpu)) out->ebx &= ~kAvx512Ebx;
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
    HostCpuid(leaf, out);
    return true;
#else
    return false;
#endif
}

bool Xgetbv(uint32_t index, uint64_t* out) {
    *out = 0;
    CpuidRegs regs;
    if (!Cpuid(0, &regs) || regs.eax < 1 || !Cpuid(1, &regs)) return false;
    if ((regs.ecx & kLeaf1EcxOsxsave) == 0) return false;  // XGETBV would fault
    if (const FakeCpu* fake = ActiveFake()) {
        *out = index == 0 ? fake->xcr0 : 0;
        if (!StandInKeepsAvx512(*fake)) *out &= ~kXcr0Zmm;
        return true;
    }
    *out = HostXgetbv(index);
    return true;
}

bool HostRunsAvx2Fma() {
#if VANTOR_HAVE_CPUID
    if (g_cpu.hideHostAvx2) return false;
    CpuidRegs regs;
    HostCpuid(0, &regs);
    if (regs.eax < 7) return false;
    HostCpuid(1, &regs);
    constexpr uint32_t kNeeded = kLeaf1EcxFma | kLeaf1EcxOsxsave | kLeaf1EcxAvx;
    if ((regs.ecx & kNeeded) != kNeeded) return false;
    if ((HostXgetbv(0) & (kXcr0Xmm | kXcr0Ymm)) != (kXcr0Xmm | kXcr0Ymm)) return false;
    HostCpuid(7, &regs);
    return (regs.ebx & kLeaf7EbxAvx2) != 0;
#else
    return false;
#endif
}

bool HostRunsAvx512() {
#if VANTOR_HAVE_CPUID
    if (g_cpu.hideHostAvx512) return false;
    CpuidRegs regs;
    HostCpuid(0, &regs);
    if (regs.eax < 7) return false;
    HostCpuid(1, &regs);
    if ((regs.ecx & kLeaf1EcxOsxsave) == 0) return false;  // XGETBV would fault
    constexpr uint64_t kState = kXcr0Xmm | kXcr0Ymm | kXcr0Zmm;
    if ((HostXgetbv(0) & kState) != kState) return false;
    HostCpuid(7, &regs);
    constexpr uint32_t kNeeded = kLeaf7EbxAvx512f | kLeaf7EbxAvx512vl;
    return (regs.ebx & kNeeded) == kNeeded;
#else
    return false;
#endif
}

void CpuUseFakeForTest(const FakeCpu* cpu) {
    g_cpu.testOverride = cpu != nullptr;
    g_cpu.fromTest = cpu;
}

void CpuSetFaultForTest(bool fault) { g_cpu.fault = fault; }

void CpuHideHostAvx2ForTest(bool hide) {
    g_cpu.hideHostAvx2 = hide;
    g_cpu.avx2Warned = false;
}

void CpuHideHostAvx512ForTest(bool hide) {
    g_cpu.hideHostAvx512 = hide;
    g_cpu.avx512Warned = false;
}

uint64_t CpuidCallCount() { return g_cpu.calls; }
