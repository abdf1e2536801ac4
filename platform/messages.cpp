// The thread's message queue: posting, peeking, dispatching, the quit request, and backend
// input turned into messages.
#include "platform/clock.h"
#include "platform/run.h"
#include "platform/window_state.h"

namespace platform {

void PostWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages are stamped with timeGetTime, which --clock-ms can pin, and kept in posting order.
    Windows().queue.push_back(MSG{window, message, wParam, lParam, timeGetTime(), POINT{0, 0}});
}

// Without a native window the event goes to the keyboard window; false when there is no live
// target, which lets CheckRunLimits retry on a later peek.
bool DeliverInput(const InputEvent& event) {
    WindowSystem& system = Windows();
    HWND target = system.keyboardWindow;
    if (event.window) {
        target = nullptr;
        // The loop does not stop at a match, so if two records shared a native window the last one
        // found would win.
        for (auto& [key, record] : system.windows) {
            if (record.native == event.window) target = HandleOf(key);
        }
    }
    if (!target || !FindWindowRecord(target)) return false;
    switch (event.kind) {
        // Key-message flags: repeat count 1; a release also has the previous-state and
        // transition bits set.
        case InputEvent::kKeyDown:
            PostWindowMessage(target, WM_KEYDOWN, event.virtualKey, 1);
            break;
        case InputEvent::kKeyUp:
            PostWindowMessage(target, WM_KEYUP, event.virtualKey, LPARAM{0xC0000001});
            break;
        case InputEvent::kClose: PostWindowMessage(target, WM_CLOSE, 0, 0); break;
    }
    return true;
}

namespace {

void TakeInput() {
    // Backend input is queued before the limits are checked, and both happen before the queue is
    // scanned, so an Escape released by a limit is seen by this very peek.
    ActiveBackend().PollInput([](const InputEvent& event) { DeliverInput(event); });
    CheckRunLimits();
}

bool Passes(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
    if (window && m.hwnd != window) return false;
    // A 0, 0 range accepts every message, as the Win32 filter does.
    if (filterMin == 0 && filterMax == 0) return true;
    return m.message >= filterMin && m.message <= filterMax;
}

}  // namespace

}  // namespace platform

using namespace platform;

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!message) return FALSE;
    TakeInput();
    WindowSystem& system = Windows();
    // Returns the first passing message in posting order; without PM_REMOVE it stays queued and
    // the next peek returns it again.
    for (auto it = system.queue.begin(); it != system.queue.end(); ++it) {
        if (!Passes(*it, window, filterMin, filterMax)) continue;
        *message = *it;
        if (removeFlags & PM_REMOVE) system.queue.erase(it);
        return TRUE;
    }
    // WM_QUIT is not filtered: it ends the loop whatever the loop peeks for.
    if (system.quitPending) {
        *message = MSG{nullptr, WM_QUIT,       static_cast<WPARAM>(system.quitCode),
                       0,       timeGetTime(), POINT{0, 0}};
        if (removeFlags & PM_REMOVE) system.quitPending = false;
        return TRUE;
    }
    return FALSE;
}

// No character messages are produced; key messages reach the window procedure as posted.
BOOL TranslateMessage(const MSG* /*message*/) { return FALSE; }

LRESULT DispatchMessageA(const MSG* message) {
    // Messages for no window or for a window already destroyed are dropped with 0.
    if (!message || !message->hwnd) return 0;
    WindowRecord* record = FindWindowRecord(message->hwnd);
    if (!record) return 0;
    return record->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) {
    WindowSystem& system = Windows();
    // Only one quit is pending at a time; a second call before it is taken replaces the exit code.
    system.quitPending = true;
    system.quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    // Every other message is ignored and answers 0.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}
