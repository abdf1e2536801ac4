// The processor as the math library sees it: the CPUID instruction, answered either by the
// host processor or by a named stand-in processor.
//
// VANTOR_CPU names the processor whose CPUID answers are reported instead of the host's:
//   host         the processor this runs on (the default)
//   pentium-mmx  MMX only
//   pentium-iii  MMX, SSE
//   pentium-4    MMX, SSE, SSE2
//   k6-2         "AuthenticAMD", MMX, 3DNow!
//   athlon-xp    "AuthenticAMD", MMX, SSE, 3DNow!, 3DNow! extensions, AMD MMX extensions
//   x86-64-v3    MMX, SSE to SSE4.2, AVX, AVX2, FMA, with the YMM state enabled (XGETBV)
//   x86-64-v4    x86-64-v3 and AVX-512 F, VL, BW, DQ, CD, with the opmask and ZMM state
// An unknown name is reported once on stderr and the host is used, and so is every
// stand-in on a processor other than x86 (their code could not run there). The stand-ins only
// report: the code selected for them runs on the host. The older sets run on every x86-64
// processor; x86-64-v3 needs the host to have its units, and where it lacks them the
// stand-in reports itself without AVX, AVX2, FMA and OSXSAVE (one warning on stderr).
// x86-64-v4 likewise needs the host's AVX-512 F and VL: without them it is reported
// without its AVX-512 bits and ZMM state (one warning of its own), and without the AVX2 +
// FMA units also as x86-64-v3 is.
#pragma once

#include <cstdint>

struct CpuidRegs {
    uint32_t eax, ebx, ecx, edx;
};

// Executes CPUID for leaf (sub-leaf 0). Returns false when the instruction faults (or the
// build has no CPUID); the registers are then zero. A stand-in processor answers leaves 0,
// 1, 7, 0x80000000 and 0x80000001 and zeros elsewhere.
bool Cpuid(uint32_t leaf, CpuidRegs* out);

// Executes XGETBV for the extended control register index: which register states the
// operating system saves (XCR0 for index 0). Returns false, with *out zero, when the
// instruction would fault: the processor (or stand-in) does not report OSXSAVE, or CPUID
// faults.
bool Xgetbv(uint32_t index, uint64_t* out);

// True when the host processor itself (whatever VANTOR_CPU or a test fakes) has AVX, AVX2
// and FMA and its operating system saves the XMM and YMM state: the AVX2 + FMA code can
// run here.
bool HostRunsAvx2Fma();
// True when the host processor has AVX-512 F and VL and its operating system saves the
// opmask and ZMM state: the AVX-512 array code can run here.
bool HostRunsAvx512();

// Feature bits, by register and leaf.
namespace cpu_bits {
constexpr uint32_t kLeaf1EdxTsc = 1u << 4;
constexpr uint32_t kLeaf1EdxMmx = 1u << 23;
constexpr uint32_t kLeaf1EdxFxsr = 1u << 24;
constexpr uint32_t kLeaf1EdxSse = 1u << 25;
constexpr uint32_t kLeaf1EdxSse2 = 1u << 26;
constexpr uint32_t kExt1EdxAmdMmxExt = 1u << 22;
constexpr uint32_t kExt1Edx3DNowExt = 1u << 30;
constexpr uint32_t kExt1Edx3DNow = 1u << 31;
constexpr uint32_t kLeaf1EcxFma = 1u << 12;
constexpr uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;
constexpr uint64_t kXcr0Xmm = 1u << 1;  // XGETBV(0): the operating system saves XMM
constexpr uint64_t kXcr0Ymm = 1u << 2;  // and the upper halves of the YMM registers
constexpr uint32_t kLeaf7EbxAvx512f = 1u << 16;
constexpr uint32_t kLeaf7EbxAvx512vl = 1u << 31;
constexpr uint64_t kXcr0Opmask = 1u << 5;    // the AVX-512 mask registers
constexpr uint64_t kXcr0ZmmHi256 = 1u << 6;  // the upper halves of ZMM0-15
constexpr uint64_t kXcr0HiZmm = 1u << 7;     // ZMM16-31
constexpr uint64_t kXcr0Zmm = kXcr0Opmask | kXcr0ZmmHi256 | kXcr0HiZmm;
}  // namespace cpu_bits

// A stand-in processor: what its CPUID reports.
struct FakeCpu {
    const char* name;
    char vendor[13];               // leaf 0: EBX, EDX, ECX as text
    uint32_t maxLeaf;              // leaf 0: EAX
    uint32_t leaf1Eax;             // family, model, stepping
    uint32_t leaf1Edx;             // standard feature bits
    uint32_t maxExtLeaf;           // leaf 0x80000000: EAX (0: no extended leaves)
    uint32_t ext1Edx;              // leaf 0x80000001: EDX
    uint32_t leaf1Ecx = 0;         // more standard feature bits (SSE3 on, FMA, OSXSAVE, AVX)
    uint32_t leaf7Ebx = 0;         // leaf 7 sub-leaf 0: EBX (AVX2)
    uint64_t xcr0 = 0;             // what XGETBV(0) reports when leaf1Ecx has OSXSAVE
    bool needsHostAvx2 = false;    // reports AVX2 + FMA only where the host has them
    bool needsHostAvx512 = false;  // reports AVX-512 only where the host has F and VL
};

// The stand-ins VANTOR_CPU can name, ended by a null name.
const FakeCpu* CpuProfiles();
const FakeCpu* FindCpuProfile(const char* name);

// The processor in use: "host" or a stand-in's name.
const char* CpuProfileName();

// Test seams. CpuUseFakeForTest(nullptr) goes back to what VANTOR_CPU says. In fault mode
// every CPUID faults. CpuidCallCount counts every Cpuid call, faulted or not.
void CpuUseFakeForTest(const FakeCpu* cpu);
void CpuSetFaultForTest(bool fault);
// Makes HostRunsAvx2Fma answer false, as on a processor without the units, and lets the
// x86-64-v3 stand-in's warning be printed again.
void CpuHideHostAvx2ForTest(bool hide);
// Makes HostRunsAvx512 answer false and lets the x86-64-v4 stand-in's warning be printed
// again.
void CpuHideHostAvx512ForTest(bool hide);
uint64_t CpuidCallCount();
