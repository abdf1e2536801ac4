// A run of the application under the platform: the backend chosen from the options, the
// clock, the adapter's modes and the run limits set up before WinMain; the capture written
// and everything put back afterwards.
#pragma once

#include <string>

#include "platform/entry/options.h"
#include "platform/run.h"

namespace platform {

struct SessionStart {
    std::string backend;          // "sdl" or "headless"
    std::string noDisplayReason;  // why no display could be opened; empty when not tried or opened
    RunLimits limits;
    std::string capturePath;  // empty: no capture
};

struct SessionEnd {
    uint64_t frames = 0;  // presented
    double seconds = 0;   // from the first peek of the application's loop; 0 when none ran
    std::string capturePath;
    bool captured = false;
    bool captureTried = false;  // a frame was there to write, whether or not it was written
    std::string captureError;   // when a capture was asked for and not written
};

// Headless where asked for or where no display opens; there, without --seconds or --frames,
// the run ends after 5 s and the last frame is captured to last-frame.png unless --capture
// names another file.
SessionStart StartSession(const Options& options);

// Destroys the windows left, writes the capture (complete or not at all: a failure keeps what
// was at the path), closes the backend and restores the clock and the adapter.
SessionEnd EndSession();

}  // namespace platform
