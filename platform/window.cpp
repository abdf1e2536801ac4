// Window classes, top-level windows, screen metrics, module and cursor handles.
#include <algorithm>
#include <cctype>

#include "platform/window_state.h"

namespace platform {

// Every window function shares this one instance, which is created on the first call;
// ResetWindowSystem brings it back to its starting values.
WindowSystem& Windows() {
    static WindowSystem system;
    return system;
}

WindowRecord* FindWindowRecord(HWND window) {
    auto& windows = Windows().windows;
    auto it = windows.find(HandleKey(window));
    return it == windows.end() ? nullptr : &it->second;
}

NativeWindow* NativeWindowOf(HWND window) {
    WindowRecord* record = FindWindowRecord(window);
    return record ? record->native : nullptr;
}

void ResetWindowSystem() {
    WindowSystem& system = Windows();
    for (auto& [key, record] : system.windows) {
        // Only the backend windows are freed here; no procedure is called, so no window gets
        // WM_DESTROY.
        if (record.native) ActiveBackend().DestroyNativeWindow(record.native);
    }
    // Assigning a fresh WindowSystem also empties the queue, drops a pending quit and restarts the
    // counters, so the next handle is 0x10010 and the next atom 0xC000 again.
    system = WindowSystem{};
}

namespace {

// Class names compare without case.
std::string ClassKey(LPCSTR name) {
    // Each char goes to tolower as an unsigned char, because a negative char value passed to
    // tolower is undefined behaviour.
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Tokens for the process's module and the system's arrow cursor: never dereferenced.
HMODULE const kModule = reinterpret_cast<HMODULE>(uintptr_t{0x400000});
HCURSOR const kArrowCursor = reinterpret_cast<HCURSOR>(uintptr_t{0x10003});

}  // namespace

}  // namespace platform

using namespace platform;

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXA) || !windowClass->lpfnWndProc ||
        !windowClass->lpszClassName || !windowClass->lpszClassName[0])
        return 0;
    WindowSystem& system = Windows();
    const std::string key = ClassKey(windowClass->lpszClassName);
    // Names match without case: registering "Main" after "main" returns 0 and leaves the first
    // class as it was.
    if (system.classes.count(key)) return 0;
    WindowClass& entry = system.classes[key];
    entry.record = *windowClass;
    entry.name = windowClass->lpszClassName;
    entry.record.lpszClassName = nullptr;  // the caller's string may not outlive the call
    entry.record.lpszMenuName = nullptr;
    // Atoms count up from 0xC000: the first class gets 0xC000, the second 0xC001, and an
    // unregistered class's atom is not reused.
    entry.atom = system.nextAtom++;
    entry.windowCount = 0;
    return entry.atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (!className) return FALSE;
    WindowSystem& system = Windows();
    auto it = system.classes.find(ClassKey(className));
    // The instance must equal the one in the registered record, and a class with any live window
    // stays registered.
    if (it == system.classes.end() || it->second.record.hInstance != instance ||
        it->second.windowCount > 0)
        return FALSE;
    system.classes.erase(it);
    return TRUE;
}

HWND CreateWindowExA(DWORD /*exStyle*/, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU /*menu*/,
                     HINSTANCE /*instance*/, LPVOID /*parameter*/) {
    if (!className) return nullptr;
    // Only top-level windows exist here.
    if (parent) return nullptr;
    WindowSystem& system = Windows();
    auto classIt = system.classes.find(ClassKey(className));
    if (classIt == system.classes.end()) return nullptr;
    // A width or height of 0 or -5 reaches the backend as 1.
    NativeWindow* native = ActiveBackend().CreateNativeWindow(
        windowName ? windowName : "", classIt->second.name.c_str(), x, y, std::max(width, 1),
        std::max(height, 1));
    if (!native) return nullptr;
    // Handles step by 4 from 0x10010, so the first window is 0x10010 and the second 0x10014.
    const uintptr_t key = system.nextHandle;
    system.nextHandle += 4;
    system.windows[key] =
        WindowRecord{classIt->first, classIt->second.record.lpfnWndProc, native, false, false};
    // DestroyWindow lowers this count again, which lets UnregisterClassA succeed.
    ++classIt->second.windowCount;
    HWND window = HandleOf(key);
    // SW_SHOWDEFAULT also gives the new window the keyboard.
    if (style & WS_VISIBLE) ShowWindow(window, SW_SHOWDEFAULT);
    return window;
}

BOOL ShowWindow(HWND window, int showCommand) {
    WindowRecord* record = FindWindowRecord(window);
    if (!record) return FALSE;
    const bool wasVisible = record->visible;
    const bool show = showCommand != SW_HIDE;
    // The backend is told only on a change, but a shown window takes the keyboard even when it was
    // already visible.
    if (show != wasVisible) ActiveBackend().ShowNativeWindow(record->native, show);
    record->visible = show;
    WindowSystem& system = Windows();
    if (show)
        system.keyboardWindow = window;
    else if (system.keyboardWindow == window)
        system.keyboardWindow = nullptr;
    // A first show of a hidden window returns FALSE; a repeated show returns TRUE.
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) { return FindWindowRecord(window) ? TRUE : FALSE; }

BOOL DestroyWindow(HWND window) {
    WindowRecord* record = FindWindowRecord(window);
    // The flag makes a nested DestroyWindow of the same window from its own WM_DESTROY handler
    // return FALSE.
    if (!record || record->destroying) return FALSE;
    record->destroying = true;
    // The procedure is copied before the call because the call may erase this record.
    const WNDPROC procedure = record->procedure;
    procedure(window, WM_DESTROY, 0, 0);

    // The procedure may have created or destroyed other windows: look the record up again.
    WindowSystem& system = Windows();
    auto it = system.windows.find(HandleKey(window));
    if (it == system.windows.end()) return TRUE;
    ActiveBackend().DestroyNativeWindow(it->second.native);
    auto classIt = system.classes.find(it->second.classKey);
    // The class count drops only if the class is still registered.
    if (classIt != system.classes.end()) --classIt->second.windowCount;
    system.windows.erase(it);
    if (system.keyboardWindow == window) system.keyboardWindow = nullptr;
    // Messages already queued for this handle are dropped, so PeekMessageA never returns them.
    std::erase_if(system.queue, [window](const MSG& m) { return m.hwnd == window; });
    return TRUE;
}

int GetSystemMetrics(int index) {
    // Other indices return 0 without asking the backend.
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    int width = 0, height = 0;
    ActiveBackend().ScreenSize(&width, &height);
    return index == SM_CXSCREEN ? width : height;
}

// A null name gives the module token, and any name at all gives null.
HMODULE GetModuleHandleA(LPCSTR moduleName) { return moduleName ? nullptr : kModule; }

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    // IDC_ARROW is matched by pointer value, so a string naming the arrow gives null.
    return !instance && cursorName == IDC_ARROW ? kArrowCursor : nullptr;
}
