// The millisecond clock.
#pragma once

#include "system/win32_types.h"

// Milliseconds since the system started, as an unsigned 32-bit count that wraps at 2^32
// (about every 49.7 days).
DWORD timeGetTime(void);

namespace platform {

// From now on timeGetTime returns ms on every call.
void SetClockFixed(DWORD ms);

// From now on timeGetTime returns source(); for scripted clocks in tests.
void SetClockSource(DWORD (*source)());

// Back to the system clock.
void ResetClock();

}  // namespace platform
