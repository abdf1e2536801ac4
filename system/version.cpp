// The operating-system stand-in: an NT platform whose version numbers are the kernel's.
#include "system/version.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

#include "system/cpu.h"

namespace {

struct OsState {
    bool useFake = false;
    FakeOs fake = {};
    uint64_t calls = 0;
};
OsState g_os;

// "6.1.0-18-amd64" gives 6, 1, 0: the version fields carry the kernel release so that a
// report shows what the library actually ran on.
void KernelVersion(DWORD* major, DWORD* minor, DWORD* build, char* text, size_t size) {
    *major = *minor = *build = 0;
    text[0] = '\0';
    utsname name;
    if (uname(&name) != 0) return;
    unsigned a = 0, b = 0, c = 0;
    std::sscanf(name.release, "%u.%u.%u", &a, &b, &c);
    *major = a;
    *minor = b;
    *build = c;
    // Truncation is fine: the text is only shown.
    if (std::snprintf(text, size, "%s %s", name.sysname, name.release) < 0) text[0] = '\0';
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    ++g_os.calls;
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
    if (g_os.useFake) {
        info->dwMajorVersion = g_os.fake.major;
        info->dwMinorVersion = g_os.fake.minor;
        info->dwBuildNumber = g_os.fake.build;
        info->dwPlatformId = g_os.fake.platformId;
        return g_os.fake.versionCallSucceeds ? TRUE : FALSE;
    }
    KernelVersion(&info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber,
                  info->szCSDVersion, sizeof info->szCSDVersion);
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return TRUE;
}

bool OsSupportsSseState() {
    if (g_os.useFake) return g_os.fake.sseState;
#if defined(__x86_64__)
    // The x86-64 ABI passes floats in SSE registers: every x86-64 kernel saves them.
    return true;
#elif defined(__i386__)
    // A 32-bit kernel saves them when it switched on FXSAVE support, which Linux does on
    // every processor that has FXSR.
    CpuidRegs regs;
    return Cpuid(0, &regs) && regs.eax >= 1 && Cpuid(1, &regs) &&
           (regs.edx & cpu_bits::kLeaf1EdxFxsr) != 0;
#else
    return false;
#endif
}

BOOL IsProcessorFeaturePresent(DWORD feature) {
    ++g_os.calls;
    CpuidRegs regs;
    uint32_t leaf1Edx = 0, ext1Edx = 0;
    if (Cpuid(0, &regs) && regs.eax >= 1 && Cpuid(1, &regs)) leaf1Edx = regs.edx;
    if (Cpuid(0x80000000, &regs) && regs.eax >= 0x80000001 && Cpuid(0x80000001, &regs))
        ext1Edx = regs.edx;
    switch (feature) {
        case PF_MMX_INSTRUCTIONS_AVAILABLE: return (leaf1Edx & cpu_bits::kLeaf1EdxMmx) != 0;
        case PF_XMMI_INSTRUCTIONS_AVAILABLE:
            return (leaf1Edx & cpu_bits::kLeaf1EdxSse) != 0 && OsSupportsSseState();
        case PF_3DNOW_INSTRUCTIONS_AVAILABLE: return (ext1Edx & cpu_bits::kExt1Edx3DNow) != 0;
        case PF_RDTSC_INSTRUCTION_AVAILABLE: return (leaf1Edx & cpu_bits::kLeaf1EdxTsc) != 0;
        case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
            return (leaf1Edx & cpu_bits::kLeaf1EdxSse2) != 0 && OsSupportsSseState();
        default: return FALSE;
    }
}

void OsUseFakeForTest(const FakeOs* os) {
    g_os.useFake = os != nullptr;
    if (os != nullptr) g_os.fake = *os;
}

uint64_t OsCallCount() { return g_os.calls; }
