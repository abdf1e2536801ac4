// Window classes, windows and the message queue, on the headless backend.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless.h"
#include "platform/run.h"
#include "platform/window_internal.h"

namespace {

// One call to the window procedure, without its lParam.
struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
};

// The window procedure is a plain function with no context, so it records into this global. SetUp
// clears it for each test.
std::vector<Received> g_received;

// Passes every message on to DefWindowProcA after recording it. Default handling, such as close
// leading to destruction, therefore still happens, and the messages it causes are recorded as
// well.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_received.push_back(Received{window, message, wParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTest : public testing::Test {
  protected:
    // Resetting first keeps classes and windows from an earlier test from leaking into this one.
    // The class is registered after the run is started.
    void SetUp() override {
        platform::ResetWindowSystem();
        platform::StartRun(platform::RunLimits{});
        g_received.clear();
        ASSERT_NE(RegisterClassExA(&Class("Test Class")), 0);
    }
    void TearDown() override { platform::ResetWindowSystem(); }

    // Returns a reference to one static record, so each call overwrites the last. A caller that
    // changes fields copies it first, as the tests below do. Resetting to zero keeps fields from
    // the previous call from carrying over.
    static const WNDCLASSEXA& Class(const char* name) {
        static WNDCLASSEXA record;
        record = WNDCLASSEXA{};
        record.cbSize = sizeof(WNDCLASSEXA);
        record.lpfnWndProc = RecordingProc;
        record.hInstance = GetModuleHandleA(nullptr);
        record.lpszClassName = name;
        return record;
    }

    static HWND MakeWindow() {
        return CreateWindowExA(0, "Test Class", "Test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    // Takes every waiting message and dispatches it.
    static void Pump() {
        // WM_QUIT is recorded with no window instead of being dispatched, and the loop stops
        // there, leaving any later messages queued.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                g_received.push_back(Received{nullptr, WM_QUIT, message.wParam});
                break;
            }
            DispatchMessageA(&message);
        }
    }
};

// "TEST CLASS" clashes with "Test Class" because names ignore case. A wrong cbSize or a missing
// procedure is also refused.
TEST_F(WindowTest, ClassNamesAreUniqueWithoutRegardToCase) {
    EXPECT_EQ(RegisterClassExA(&Class("TEST CLASS")), 0);
    WNDCLASSEXA bad = Class("Other");
    bad.cbSize = 48;  // the record's size on another platform
    EXPECT_EQ(RegisterClassExA(&bad), 0);
    bad = Class("Other");
    bad.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassExA(&bad), 0);
}

TEST_F(WindowTest, AClassWithWindowsCannotBeUnregistered) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(UnregisterClassA("Test Class", GetModuleHandleA(nullptr)));
    DestroyWindow(window);
    // Unregistering works, in any case, once the last window is gone. After that the class can no
    // longer make windows.
    EXPECT_TRUE(UnregisterClassA("test class", GetModuleHandleA(nullptr)));
    EXPECT_EQ(MakeWindow(), nullptr);
}

TEST_F(WindowTest, WindowsAreMadeHiddenAndTheBackendKnowsThem) {
    HWND window = MakeWindow();
    platform::headless::WindowState state;
    ASSERT_TRUE(platform::headless::NewestWindow(&state));
    EXPECT_EQ(state.title, "Test");
    EXPECT_EQ(state.className, "Test Class");
    EXPECT_EQ(state.width, 320);
    EXPECT_FALSE(state.visible);
    // ShowWindow returns whether the window was visible before the call. It gives false the first
    // time and true the second.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT));
    EXPECT_TRUE(ShowWindow(window, SW_SHOWDEFAULT));
    ASSERT_TRUE(platform::headless::NewestWindow(&state));
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), platform::headless::kScreenWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), platform::headless::kScreenHeight);
}

TEST_F(WindowTest, DestroyingSendsWmDestroyOnceAndDropsTheWindowsMessages) {
    HWND window = MakeWindow();
    ShowWindow(window, SW_SHOWDEFAULT);
    platform::DeliverInput(platform::InputEvent{platform::InputEvent::kKeyUp, 'A', nullptr});
    ASSERT_TRUE(DestroyWindow(window));
    // A second destroy of the same handle fails.
    EXPECT_FALSE(DestroyWindow(window));
    // The key-up queued before destruction was dropped with the window. Only WM_DESTROY reached
    // the procedure, and it arrived without pumping.
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, WM_DESTROY);
    MSG message = {};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    // A stale handle reaches nothing.
    MSG stale = {window, WM_KEYUP, VK_ESCAPE, 0, 0, {0, 0}};
    // Dispatching to a destroyed handle returns 0 and calls no procedure.
    EXPECT_EQ(DispatchMessageA(&stale), 0);
    EXPECT_EQ(g_received.size(), 1u);
}

TEST_F(WindowTest, CloseIsTurnedIntoDestructionByTheDefaultProcedure) {
    HWND window = MakeWindow();
    ShowWindow(window, SW_SHOWDEFAULT);
    // A close event is queued as WM_CLOSE. The default procedure answers it by destroying the
    // window, which adds WM_DESTROY and removes the native window.
    platform::DeliverInput(platform::InputEvent{platform::InputEvent::kClose, 0, nullptr});
    Pump();
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, WM_CLOSE);
    EXPECT_EQ(g_received[1].message, WM_DESTROY);
    EXPECT_EQ(platform::NativeWindowOf(window), nullptr);
}

TEST_F(WindowTest, PeekingWithoutRemovingLeavesTheMessageAndAnEmptyPeekLeavesTheRecord) {
    HWND window = MakeWindow();
    ShowWindow(window, SW_SHOWDEFAULT);
    MSG message = {};
    message.message = 0x1234;
    // When nothing is waiting, the MSG keeps its earlier contents, here the marker 0x1234.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, 0x1234u);

    platform::DeliverInput(platform::InputEvent{platform::InputEvent::kKeyDown, 'A', nullptr});
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.wParam, WPARAM{'A'});
    // A failed removing peek also leaves the last message in the record.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYDOWN);
}

// The quit comes after the key-up that was queued before it. It can be peeked without removal,
// carries no window and has the exit code 3 as wParam.
TEST_F(WindowTest, QuitComesAfterTheMessagesAlreadyQueuedAndOnlyOnce) {
    HWND window = MakeWindow();
    ShowWindow(window, SW_SHOWDEFAULT);
    platform::DeliverInput(platform::InputEvent{platform::InputEvent::kKeyUp, 'B', nullptr});
    PostQuitMessage(3);
    MSG message = {};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYUP);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, FiltersSelectByWindowAndRange) {
    HWND first = MakeWindow();
    HWND second = MakeWindow();
    ShowWindow(first, SW_SHOWDEFAULT);
    // The key-down is delivered while only the first window is shown. The key-up is delivered
    // after the second is shown and lands on the second window.
    platform::DeliverInput(platform::InputEvent{platform::InputEvent::kKeyDown, 'A', nullptr});
    ShowWindow(second, SW_SHOWDEFAULT);
    platform::DeliverInput(platform::InputEvent{platform::InputEvent::kKeyUp, 'A', nullptr});
    MSG message = {};
    ASSERT_TRUE(PeekMessageA(&message, second, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_KEYUP);
    // A range of WM_KEYUP alone skips the earlier key-down. A range with no queued message finds
    // nothing.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE));
    EXPECT_EQ(message.hwnd, second);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
}

TEST_F(WindowTest, InputWithoutAShownWindowIsDropped) {
    MakeWindow();
    // With no shown window, DeliverInput returns false and queues nothing.
    EXPECT_FALSE(
        platform::DeliverInput(platform::InputEvent{platform::InputEvent::kKeyUp, 'A', nullptr}));
    MSG message = {};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, ScriptedInputArrivesAfterItsFrame) {
    HWND window = MakeWindow();
    ShowWindow(window, SW_SHOWDEFAULT);
    const uint64_t shown = platform::headless::FramesShown();
    // The event is held for the next frame. It is not queued until ShowFrame reports that frame as
    // shown.
    platform::headless::QueueInput({platform::InputEvent::kKeyUp, 'Q', nullptr}, shown + 1);
    MSG message = {};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    const uint32_t pixel = 0;
    platform::HeadlessBackend().ShowFrame(platform::NativeWindowOf(window), &pixel, 1, 1);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYUP);
    EXPECT_EQ(message.wParam, WPARAM{'Q'});
}

TEST_F(WindowTest, TheFrameLimitPressesAndReleasesEscapeOnce) {
    HWND window = MakeWindow();
    ShowWindow(window, SW_SHOWDEFAULT);
    // A run limited to two frames. Escape is pressed only when the second frame is presented.
    platform::StartRun(platform::RunLimits{-1, 2});
    bool holdsLast = false;
    platform::PresentBuffer(1, 1, platform::NewPresenter(), &holdsLast);
    platform::FramePresented();
    Pump();
    EXPECT_TRUE(g_received.empty());
    platform::FramePresented();
    Pump();
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, WM_KEYDOWN);
    EXPECT_EQ(g_received[1].message, WM_KEYUP);
    EXPECT_EQ(g_received[1].wParam, VK_ESCAPE);
    platform::FramePresented();
    Pump();
    // A third frame adds nothing, so Escape is pressed and released just once.
    EXPECT_EQ(g_received.size(), 2u);
}

}  // namespace
