// Run limits and presented frames.
#include "platform/run.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/window_internal.h"

namespace platform {
namespace {

struct RunState {
    RunLimits limits;
    uint64_t presented = 0;
    bool escapeReleased = false;
    // The seconds count from the first peek, when the application's loop begins, so that
    // set-up time does not shorten the run.
    bool looping = false;
    std::chrono::steady_clock::time_point loopStart;
    std::vector<uint32_t> frame;
    int width = 0;
    int height = 0;
    uint64_t lastPresenter = 0;  // who converted the frame into the buffer last; 0: nobody
    // A frame presented in place: it, not the buffer, is the last presented frame.
    const uint32_t* inPlace = nullptr;
    uint64_t inPlacePresenter = 0;
};

RunState& Run() {
    static RunState state;
    return state;
}

}  // namespace

void StartRun(const RunLimits& limits) {
    RunState& run = Run();
    run.limits = limits;
    run.presented = 0;
    run.escapeReleased = false;
    run.looping = false;
    run.frame.clear();
    run.width = run.height = 0;
    run.lastPresenter = 0;
    run.inPlace = nullptr;
}

double RunSeconds() {
    const RunState& run = Run();
    if (!run.looping) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - run.loopStart).count();
}

void CheckRunLimits() {
    RunState& run = Run();
    if (!run.looping) {
        run.looping = true;
        run.loopStart = std::chrono::steady_clock::now();
    }
    if (run.escapeReleased) return;
    const bool reached = (run.limits.frames >= 0 && run.presented >= uint64_t(run.limits.frames)) ||
                         (run.limits.seconds >= 0 && RunSeconds() >= run.limits.seconds);
    if (!reached) return;
    // Pressed and released, as a user would: only the release ends the run. Without a shown
    // window yet, try again on the next peek.
    if (!DeliverInput(InputEvent{InputEvent::kKeyDown, 0x1B, nullptr})) return;
    DeliverInput(InputEvent{InputEvent::kKeyUp, 0x1B, nullptr});
    run.escapeReleased = true;
}

uint32_t* PresentBuffer(int width, int height, uint64_t presenter, bool* holdsLast) {
    RunState& run = Run();
    *holdsLast = presenter != 0 && presenter == run.lastPresenter && width == run.width &&
                 height == run.height;
    run.frame.resize(size_t(width) * size_t(height));
    run.width = width;
    run.height = height;
    run.lastPresenter = presenter;
    run.inPlace = nullptr;
    return run.frame.data();
}

void PresentedInPlace(const uint32_t* argb, int width, int height, uint64_t presenter) {
    RunState& run = Run();
    run.inPlace = argb;
    run.inPlacePresenter = presenter;
    run.width = width;
    run.height = height;
}

void KeepPresentedFrame(uint64_t presenter) {
    RunState& run = Run();
    if (!run.inPlace || run.inPlacePresenter != presenter) return;
    run.frame.assign(run.inPlace, run.inPlace + size_t(run.width) * size_t(run.height));
    run.inPlace = nullptr;
    run.lastPresenter = 0;  // the buffer holds nobody's conversion now
}

uint64_t NewPresenter() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

void FramePresented() { ++Run().presented; }

uint64_t PresentedFrameCount() { return Run().presented; }

bool LastPresentedFrame(const uint32_t** argb, int* width, int* height) {
    const RunState& run = Run();
    if (run.presented == 0 || (run.frame.empty() && !run.inPlace)) return false;
    *argb = run.inPlace ? run.inPlace : run.frame.data();
    *width = run.width;
    *height = run.height;
    return true;
}

}  // namespace platform
