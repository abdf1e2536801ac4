// The headless backend: a desktop of fixed size with the modes a scaling driver offers,
// windows as records, frames left in memory, and input played from a script.
#include <csignal>
#include <deque>
#include <memory>
#include <vector>

#include "platform/headless/headless.h"

namespace platform::headless {
namespace {

// A headless window; above the backend it is an opaque NativeWindow.
struct Window {
    WindowState state;
};

Window* Of(NativeWindow* window) { return reinterpret_cast<Window*>(window); }
NativeWindow* Native(Window* window) { return reinterpret_cast<NativeWindow*>(window); }

struct ScriptedInput {
    InputEvent event;
    uint64_t afterFrames;
};

struct HeadlessState {
    std::vector<std::unique_ptr<Window>> windows;
    std::deque<ScriptedInput> script;
    uint64_t framesShown = 0;
};

HeadlessState& State() {
    static HeadlessState state;
    return state;
}

// An interrupt (Ctrl-C) or termination request closes the shown window, as its close box
// would, so the run still ends with its report. A second one, while the first is still
// pending, falls back to the system's default and ends the process.
volatile std::sig_atomic_t g_interrupted = 0;
bool g_handling = false;
struct sigaction g_previousInterrupt, g_previousTerminate;

void OnInterrupt(int) { g_interrupted = 1; }

bool Open(std::string*) {
    State() = HeadlessState{};
    g_interrupted = 0;
    if (!g_handling) {
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &g_previousInterrupt);
        sigaction(SIGTERM, &action, &g_previousTerminate);
        g_handling = true;
    }
    return true;
}

void Close() {
    State() = HeadlessState{};
    if (g_handling) {
        sigaction(SIGINT, &g_previousInterrupt, nullptr);
        sigaction(SIGTERM, &g_previousTerminate, nullptr);
        g_handling = false;
    }
}

void ScreenSize(int* width, int* height) {
    *width = kScreenWidth;
    *height = kScreenHeight;
}

// Three sizes in the two common formats, the 16-bit one first as older drivers list them.
std::vector<DisplayMode> DisplayModes() {
    std::vector<DisplayMode> modes;
    const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto& size : sizes) {
        modes.push_back(DisplayMode{size[0], size[1], 60, 23});  // R5G6B5
        modes.push_back(DisplayMode{size[0], size[1], 60, 22});  // X8R8G8B8
    }
    return modes;
}

NativeWindow* CreateNativeWindow(const char* title, const char* className, int x, int y, int width,
                                 int height) {
    auto window = std::make_unique<Window>();
    window->state = WindowState{title, className, x, y, width, height, false, false};
    State().windows.push_back(std::move(window));
    return Native(State().windows.back().get());
}

void ShowNativeWindow(NativeWindow* window, bool show) { Of(window)->state.visible = show; }

void EnterFullScreen(NativeWindow* native) {
    Window* window = Of(native);
    window->state.x = window->state.y = 0;
    window->state.width = kScreenWidth;
    window->state.height = kScreenHeight;
    window->state.fullScreen = true;
}

void DestroyNativeWindow(NativeWindow* window) {
    auto& windows = State().windows;
    std::erase_if(windows, [window](const auto& w) { return w.get() == Of(window); });
    // Scripted input for the window goes with it.
    std::erase_if(State().script,
                  [window](const ScriptedInput& s) { return s.event.window == window; });
}

void PollInput(void (*deliver)(const InputEvent& event)) {
    if (g_interrupted) {
        g_interrupted = 0;
        deliver(InputEvent{InputEvent::kClose, 0, nullptr});
    }
    HeadlessState& state = State();
    while (!state.script.empty() && state.script.front().afterFrames <= state.framesShown) {
        const InputEvent event = state.script.front().event;
        state.script.pop_front();
        deliver(event);
    }
}

void ShowFrame(NativeWindow*, const uint32_t*, int, int) { ++State().framesShown; }

}  // namespace

void QueueInput(const InputEvent& event, uint64_t afterFrames) {
    State().script.push_back(ScriptedInput{event, afterFrames});
}

uint64_t FramesShown() { return State().framesShown; }

bool NewestWindow(WindowState* state) {
    if (State().windows.empty()) return false;
    *state = State().windows.back()->state;
    return true;
}

}  // namespace platform::headless

namespace platform {

const Backend& HeadlessBackend() {
    static const Backend backend = {
        "headless",
        headless::Open,
        headless::Close,
        headless::ScreenSize,
        headless::DisplayModes,
        headless::CreateNativeWindow,
        headless::ShowNativeWindow,
        headless::EnterFullScreen,
        headless::DestroyNativeWindow,
        headless::PollInput,
        headless::ShowFrame,
    };
    return backend;
}

}  // namespace platform
