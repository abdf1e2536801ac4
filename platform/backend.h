// What the window system and the device need of the machine they run on, behind one struct
// of function pointers. One folder per backend: sdl/ (a real display, real keys, real
// display modes) and headless/ (no display: frames stay in memory, input is scripted).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A display mode as the adapter reports it; format is a device format number (22, 23 ...).
struct DisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;  // Hz, 0 when unknown
    uint32_t format;
};

// A backend's own window. Opaque above the backend.
struct NativeWindow;

// Input for a window, already in the window system's terms.
struct InputEvent {
    enum Kind { kKeyDown, kKeyUp, kClose };
    Kind kind;
    uint32_t virtualKey;   // for key events: the virtual-key code (VK_ESCAPE, 'A', ...)
    NativeWindow* window;  // the window that has the keyboard; null: whichever is shown
};

struct Backend {
    const char* name;
    // Starts the backend; false, with *why filled, when it cannot run on this machine.
    bool (*Open)(std::string* why);
    // Stops the backend, destroying whatever windows it still holds.
    void (*Close)();
    // The desktop's size in pixels.
    void (*ScreenSize)(int* width, int* height);
    // The display modes of the default adapter, in the order it enumerates them.
    std::vector<DisplayMode> (*DisplayModes)();
    // A new hidden window with this title and class at (x, y), width x height; null on failure.
    NativeWindow* (*CreateNativeWindow)(const char* title, const char* className, int x, int y,
                                        int width, int height);
    // Shows or hides the window.
    void (*ShowNativeWindow)(NativeWindow* window, bool show);
    // Makes the window cover the whole screen, for a full-screen device.
    void (*EnterFullScreen)(NativeWindow* window);
    // Destroys the window; no event for it is delivered afterwards.
    void (*DestroyNativeWindow)(NativeWindow* window);
    // Hands every input event that arrived since the last call to deliver, in order.
    void (*PollInput)(void (*deliver)(const InputEvent& event));
    // Shows a width x height frame of ARGB pixels (row by row, no padding) in the window,
    // scaled to fit with its aspect kept.
    void (*ShowFrame)(NativeWindow* window, const uint32_t* argb, int width, int height);
};

const Backend& HeadlessBackend();
const Backend& SdlBackend();

// The backend the window system and the device use. Until a session picks one
// (platform/entry/session.h) it is the headless backend, opened on first use.
const Backend& ActiveBackend();

// Makes backend the active one; it must be open already.
void SetActiveBackend(const Backend& backend);

// Forgets the active backend (already closed): the next use opens the headless one.
void ForgetActiveBackend();

}  // namespace platform
