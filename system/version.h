// The operating-system queries the math library's processor test makes: the version record
// and the processor-feature question. This system stands in for them on Linux: it reports
// an NT platform and answers feature questions from CPUID and the kernel's support for the
// SSE register state.
#pragma once

#include "system/win32_types.h"

// 148 bytes: five 32-bit fields and a 128-character service-pack text.
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is 148 bytes");

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Processor-feature numbers.
constexpr DWORD PF_MMX_INSTRUCTIONS_AVAILABLE = 3;
constexpr DWORD PF_XMMI_INSTRUCTIONS_AVAILABLE = 6;
constexpr DWORD PF_3DNOW_INSTRUCTIONS_AVAILABLE = 7;
constexpr DWORD PF_RDTSC_INSTRUCTION_AVAILABLE = 8;
constexpr DWORD PF_XMMI64_INSTRUCTIONS_AVAILABLE = 10;

// Fills info (whose size field must be 148) and returns nonzero; returns 0 and leaves the
// record alone when the size field is wrong.
BOOL GetVersionExA(OSVERSIONINFOA* info);

// Nonzero when the processor has the feature and the operating system supports it. Knows
// MMX, SSE, 3DNow!, RDTSC and SSE2; every other number answers 0.
BOOL IsProcessorFeaturePresent(DWORD feature);

// True when the operating system saves and restores the SSE registers for every thread.
bool OsSupportsSseState();

// Test seam: a fake operating system. OsUseFakeForTest(nullptr) returns to the stand-in.
struct FakeOs {
    bool versionCallSucceeds;  // false: GetVersionExA fails (still writing what is below)
    DWORD platformId;
    DWORD major, minor, build;
    bool sseState;  // what IsProcessorFeaturePresent takes the system to support
};
void OsUseFakeForTest(const FakeOs* os);
// Counts GetVersionExA and IsProcessorFeaturePresent calls.
uint64_t OsCallCount();
