// The millisecond clock: the system's monotonic clock (which starts with the system), or a
// fixed or scripted one.
#include "platform/clock.h"

#include <ctime>

namespace platform {
namespace {

DWORD g_fixedMs = 0;
DWORD (*g_source)() = nullptr;

DWORD SystemMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);  // wraps at 2^32
}

DWORD FixedMilliseconds() { return g_fixedMs; }

}  // namespace

void SetClockFixed(DWORD ms) {
    g_fixedMs = ms;
    g_source = FixedMilliseconds;
}

void SetClockSource(DWORD (*source)()) { g_source = source; }

void ResetClock() { g_source = nullptr; }

}  // namespace platform

DWORD timeGetTime(void) {
    return platform::g_source ? platform::g_source() : platform::SystemMilliseconds();
}
