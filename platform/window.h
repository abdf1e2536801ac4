// Window classes, top-level windows, the thread's message queue, screen metrics and the
// process entry, as the application uses them. The windows are shown by the active backend
// (platform/backend.h); everything else lives here, on the one thread of the program.
#pragma once

#include "system/win32_types.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct MSG {
    HWND hwnd;  // null for a message of the thread itself (WM_QUIT)
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;  // timeGetTime() when it was posted
    POINT pt;
};

// The window class record. cbSize must hold sizeof(WNDCLASSEXA).
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// Class styles, window styles, show commands, system metrics.
constexpr UINT CS_CLASSDC = 0x0040;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// Messages and the one virtual key the application tests.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr WPARAM VK_ESCAPE = 0x1B;

// PeekMessageA: leave the message in the queue, or take it out.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// The system's arrow cursor, by its resource number.
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(uintptr_t{32512});

// The application's entry, called by the platform's main once the platform is set up.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);

// Registers a window class; 0 when the record is malformed (cbSize, procedure or name
// missing) or a class of that name (compared without case) already exists.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);

// Removes a class; FALSE when it does not exist or a window of it still exists.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Creates a top-level window of a registered class, hidden unless style holds WS_VISIBLE;
// null when the class is unknown or the backend cannot make the window. Sends no message.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);

// Shows (any command but SW_HIDE) or hides the window; a shown window takes the keyboard.
// Returns whether it was visible before.
BOOL ShowWindow(HWND window, int showCommand);

// Nothing to repaint outside the device: TRUE for a live window.
BOOL UpdateWindow(HWND window);

// Sends WM_DESTROY to the window's procedure, drops its queued messages and frees it.
// FALSE for a handle that is not a live window.
BOOL DestroyWindow(HWND window);

// SM_CXSCREEN / SM_CYSCREEN: the desktop's size in pixels; 0 for any other index.
int GetSystemMetrics(int index);

// The program's module handle for null (the only name this process has); null otherwise.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// IDC_ARROW from the system (instance null) gives the arrow cursor; anything else null.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName);

// Takes in the backend's input, then copies the first queued message that passes the filters
// (window, or null for all; message range, or 0, 0 for all) into *message, removing it with
// PM_REMOVE. WM_QUIT comes once nothing else is queued. Returns FALSE, leaving *message as
// it was, when nothing is waiting. Never waits.
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);

// No character messages are generated: always FALSE.
BOOL TranslateMessage(const MSG* message);

// Calls the procedure of the message's window; 0 for thread messages and dead windows.
LRESULT DispatchMessageA(const MSG* message);

// Asks for WM_QUIT with this exit code, delivered after the messages already queued.
void PostQuitMessage(int exitCode);

// The default reactions: WM_CLOSE destroys the window; every other message is ignored (0).
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
