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
// An unknown name is reported once on stderr and the host is used.
#pragma once

#include <cstdint>

struct CpuidRegs {
    uint32_t eax, ebx, ecx, edx;
};

// Executes CPUID for leaf (sub-leaf 0). Returns false when the instruction faults (or the
// build has no CPUID); the registers are then zero. A stand-in processor answers leaves 0,
// 1, 0x80000000 and 0x80000001 and zeros elsewhere.
bool Cpuid(uint32_t leaf, CpuidRegs* out);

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
}  // namespace cpu_bits

// A stand-in processor: what its CPUID reports.
struct FakeCpu {
    const char* name;
    char vendor[13];      // leaf 0: EBX, EDX, ECX as text
    uint32_t maxLeaf;     // leaf 0: EAX
    uint32_t leaf1Eax;    // family, model, stepping
    uint32_t leaf1Edx;    // standard feature bits
    uint32_t maxExtLeaf;  // leaf 0x80000000: EAX (0: no extended leaves)
    uint32_t ext1Edx;     // leaf 0x80000001: EDX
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
uint64_t CpuidCallCount();
