// The headless backend's own controls: the input script and what it holds. Its frames are
// kept in memory by the run (platform/run.h) and captured from there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"

namespace platform::headless {

// The desktop the headless backend pretends to have.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Queues an input event, delivered by the first poll after afterFrames frames have been
// shown. Cleared when the backend closes.
void QueueInput(const InputEvent& event, uint64_t afterFrames);

// Frames shown since the backend opened.
uint64_t FramesShown();

// What the backend knows of a window it made.
struct WindowState {
    std::string title;
    std::string className;
    int x, y, width, height;
    bool visible;
    bool fullScreen;
};

// The state of the window most recently created and not yet destroyed; false when none.
bool NewestWindow(WindowState* state);

}  // namespace platform::headless
