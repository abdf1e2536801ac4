// The state shared by the window and message files: classes, windows and the queue of the
// program's one thread.
#pragma once

#include <deque>
#include <map>
#include <string>

#include "platform/window_internal.h"

namespace platform {

struct WindowClass {
    WNDCLASSEXA record;  // as registered; the name pointer is replaced by name below
    std::string name;
    ATOM atom;
    int windowCount;
};

struct WindowRecord {
    std::string classKey;
    WNDPROC procedure;
    NativeWindow* native;
    bool visible;
    bool destroying;  // WM_DESTROY is being sent
};

struct WindowSystem {
    std::map<std::string, WindowClass> classes;  // keyed by the lower-case name
    // Handles are numbers that are never reused, so a stale handle never reaches a new window.
    std::map<uintptr_t, WindowRecord> windows;
    uintptr_t nextHandle = 0x10010;
    ATOM nextAtom = 0xC000;
    HWND keyboardWindow = nullptr;  // the shown window that receives keys
    std::deque<MSG> queue;
    bool quitPending = false;
    int quitCode = 0;
};

WindowSystem& Windows();

inline uintptr_t HandleKey(HWND window) { return reinterpret_cast<uintptr_t>(window); }
inline HWND HandleOf(uintptr_t key) { return reinterpret_cast<HWND>(key); }

// The record of a live window, or null.
WindowRecord* FindWindowRecord(HWND window);

// Appends a message for window to the queue.
void PostWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
