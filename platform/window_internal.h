// The window system's hooks for the rest of the platform (device, run limits, session).
// Not for the application.
#pragma once

#include "platform/backend.h"
#include "platform/window.h"

namespace platform {

// The backend window behind a live window handle; null for anything else.
NativeWindow* NativeWindowOf(HWND window);

// Turns backend input into queued messages for its window (event.window, or the shown
// window that has the keyboard when null): WM_KEYDOWN, WM_KEYUP or WM_CLOSE. False, and
// nothing queued, when there is no such window.
bool DeliverInput(const InputEvent& event);

// Back to the state of a fresh process: every window left is destroyed without messages,
// every class forgotten, the queue emptied and a pending quit dropped.
void ResetWindowSystem();

}  // namespace platform
