// What the selection asks of the machine: whether processor and operating system support an
// instruction set, the registry switch that keeps the library portable, and the second look
// at the processor that decides how much of the 3DNow! set is installed, with the AVX2 + FMA
// bits and the register state the operating system saves. Only facts are
// read here; ChooseMathSet (dispatch.cpp) decides.
#include <cstring>

#include "dispatch.h"
#include "system/cpu.h"
#include "system/registry.h"
#include "system/version.h"

namespace {

bool Bit(uint32_t reg, int bit) { return (reg >> bit & 1u) != 0; }

struct SseBits {
    bool sse = false;
    bool sse2 = false;
};

// Leaf 1 EDX bits 25 and 26; both clear when CPUID faults or has no leaf 1.
SseBits ReadSseBits() {
    CpuidRegs regs;
    if (!Cpuid(0, &regs)) return {};
    if (regs.eax == 0) return {};
    if (!Cpuid(1, &regs)) return {};
    return {Bit(regs.edx, 25), Bit(regs.edx, 26)};
}

// Leaf 0x80000001 EDX bit 31, when the extended leaves reach that far.
bool Read3DNowBit() {
    CpuidRegs regs;
    if (!Cpuid(0x80000000, &regs) || regs.eax < 0x80000001) return false;
    if (!Cpuid(0x80000001, &regs)) return false;
    return Bit(regs.edx, 31);
}

}  // namespace

extern "C" int32_t ProcessorSupports(int32_t feature) {
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;  // 148
    const bool gotVersion = GetVersionExA(&version) != FALSE;
    // Set when the operating system cannot be trusted to save the SSE registers.
    bool noSseState = !gotVersion;

    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        // The 9x line saves the SSE state from 4.10 build 1373 on; only the low 16 bits of
        // the build number are the build (the high ones repeat the version).
        const DWORD major = version.dwMajorVersion;
        const DWORD minor = version.dwMinorVersion;
        const uint32_t build = version.dwBuildNumber & 0xffffu;
        if (major < 4 || (major == 4 && minor < 10) || (major == 4 && minor >= 10 && build < 1373))
            noSseState = true;
    } else if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (gotVersion) {
            if (feature == static_cast<int32_t>(PF_XMMI64_INSTRUCTIONS_AVAILABLE))
                return ReadSseBits().sse2;
            return IsProcessorFeaturePresent(static_cast<DWORD>(feature)) != FALSE;
        }
        noSseState = true;
    } else {
        return 0;
    }

    switch (feature) {
        case PF_XMMI_INSTRUCTIONS_AVAILABLE: return !noSseState && ReadSseBits().sse;
        case PF_3DNOW_INSTRUCTIONS_AVAILABLE: return Read3DNowBit();
        case PF_XMMI64_INSTRUCTIONS_AVAILABLE: return !noSseState && ReadSseBits().sse2;
        default: return 0;
    }
}

uint32_t ReadDisableMathSIMD() {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Direct3D", &key) != ERROR_SUCCESS)
        return 0;
    // Zeroed first: a REG_DWORD value shorter than 4 bytes reads as its bytes and zeros.
    BYTE data[4] = {0, 0, 0, 0};
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    const LONG queried = RegQueryValueExA(key, "DisableMathSIMD", nullptr, &type, data, &size);
    RegCloseKey(key);
    if (queried != ERROR_SUCCESS || type != REG_DWORD) return 0;
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

MathFacts ReadMathFacts() {
    MathFacts facts;
    facts.portableOnly = ReadDisableMathSIMD() == 1;
    if (facts.portableOnly) return facts;  // the processor is not asked
    const auto supports = [](DWORD feature) {
        return ProcessorSupports(static_cast<int32_t>(feature)) != 0;
    };
    facts.sse = supports(PF_XMMI_INSTRUCTIONS_AVAILABLE);
    facts.sse2 = supports(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
    facts.threeDNow = supports(PF_3DNOW_INSTRUCTIONS_AVAILABLE);

    // The second reading: vendor and the MMX, 3DNow! and extension bits, and the AVX2 + FMA
    // facts.
    CpuidRegs regs;
    if (Cpuid(0, &regs)) {
        const uint32_t maxLeaf = regs.eax;
        char vendor[13] = {};
        std::memcpy(vendor, &regs.ebx, 4);
        std::memcpy(vendor + 4, &regs.edx, 4);
        std::memcpy(vendor + 8, &regs.ecx, 4);
        facts.amdVendor = std::strcmp(vendor, "AuthenticAMD") == 0;
        if (maxLeaf >= 1 && Cpuid(1, &regs)) {
            facts.mmx = (regs.edx & cpu_bits::kLeaf1EdxMmx) != 0;
            facts.avx = (regs.ecx & cpu_bits::kLeaf1EcxAvx) != 0;
            facts.fma = (regs.ecx & cpu_bits::kLeaf1EcxFma) != 0;
            facts.osxsave = (regs.ecx & cpu_bits::kLeaf1EcxOsxsave) != 0;
        }
        if (maxLeaf >= 7 && Cpuid(7, &regs)) {
            facts.avx2 = (regs.ebx & cpu_bits::kLeaf7EbxAvx2) != 0;
            facts.avx512f = (regs.ebx & cpu_bits::kLeaf7EbxAvx512f) != 0;
            facts.avx512vl = (regs.ebx & cpu_bits::kLeaf7EbxAvx512vl) != 0;
        }
    }
    // XGETBV exists only where OSXSAVE is reported; Xgetbv says false elsewhere.
    uint64_t xcr0 = 0;
    constexpr uint64_t kXmmYmm = cpu_bits::kXcr0Xmm | cpu_bits::kXcr0Ymm;
    facts.ymmState = facts.osxsave && Xgetbv(0, &xcr0) && (xcr0 & kXmmYmm) == kXmmYmm;
    // AVX-512 also needs the opmask registers and both parts of the ZMM state saved.
    constexpr uint64_t kZmm = kXmmYmm | cpu_bits::kXcr0Zmm;
    facts.zmmState = facts.ymmState && (xcr0 & kZmm) == kZmm;
    if (Cpuid(0x80000000, &regs) && regs.eax > 0x80000000 && Cpuid(0x80000001, &regs)) {
        facts.threeDNowBit = (regs.edx & cpu_bits::kExt1Edx3DNow) != 0;
        facts.threeDNowExtBit = (regs.edx & cpu_bits::kExt1Edx3DNowExt) != 0;
        facts.amdMmxExtBit = (regs.edx & cpu_bits::kExt1EdxAmdMmxExt) != 0;
    }
    return facts;
}
