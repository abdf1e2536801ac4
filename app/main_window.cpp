// The process entry of the application and its main window.
#include "app/main_window.h"

#include <new>

Demo* theDemo = nullptr;

namespace {

// The same name registers the class, creates the window from it and unregisters it, so all three
// must match.
const char* const kClassName = "Corvane 4";
const char* const kWindowTitle = "Vantor: Tutorial 4";
// This is the display mode handed to Initialise; the window itself is created at the screen's
// size.
constexpr UINT kDisplayWidth = 800;
constexpr UINT kDisplayHeight = 600;

}  // namespace

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_KEYUP:
            if (wParam == VK_ESCAPE) {
                DestroyWindow(window);
                return 0;
            }
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The struct is not zero-initialised, so every field is set below.
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_CLASSDC;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kClassName;
    windowClass.hIconSm = nullptr;
    RegisterClassExA(&windowClass);

    HWND window = CreateWindowExA(0, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  nullptr, nullptr, windowClass.hInstance, nullptr);

    // Without memory for the Demo there is nothing to run or report; the exit code stays 0.
    theDemo = new (std::nothrow) Demo();
    if (theDemo) {
        theDemo->StartLog();
        // The window is shown and the loop run only when device and scene are ready; otherwise the
        // Demo is deleted at once, and its report shows a start time of 0.
        if (theDemo->Initialise(window, kDisplayWidth, kDisplayHeight)) {
            ShowWindow(window, SW_SHOWDEFAULT);
            UpdateWindow(window);
            theDemo->RunLoop();
        }
    }
    if (theDemo) {
        // The destructor writes the statistics to the run log and releases the blocks and the
        // device.
        delete theDemo;
        theDemo = nullptr;
    }

    UnregisterClassA(kClassName, windowClass.hInstance);
    // The exit code is 0 whatever happened, as when the Demo could not be made.
    return 0;
}
