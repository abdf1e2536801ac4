// Sessions.
#include "platform/entry/session.h"

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/device/adapter.h"
#include "platform/entry/png_capture.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

constexpr double kHeadlessSeconds = 5;
const char* const kHeadlessCapture = "last-frame.png";

// Carries the capture path from StartSession to EndSession; it is cleared at the end so a later
// session starts without one.
std::string g_capturePath;

}  // namespace

SessionStart StartSession(const Options& options) {
    // Windows and any backend left from an earlier session are discarded first, so sessions can
    // follow one another in one process.
    ResetWindowSystem();
    ActiveBackend().Close();
    ForgetActiveBackend();
    SessionStart start;

    const Backend* backend = nullptr;
    if (!options.headless) {
        if (SdlBackend().Open(&start.noDisplayReason)) {
            backend = &SdlBackend();
            // A failed SDL open leaves its reason in noDisplayReason; a successful one clears
            // whatever it may have written.
            start.noDisplayReason.clear();
        }
    }
    if (!backend) {
        backend = &HeadlessBackend();
        std::string unused;
        backend->Open(&unused);
    }
    SetActiveBackend(*backend);
    start.backend = backend->name;
    const bool headless = backend == &HeadlessBackend();

    if (options.fixedClock)
        SetClockFixed(options.clockMs);
    else
        ResetClock();

    AdapterConfig adapter;
    adapter.overrideModes = options.modesGiven;
    adapter.modes = options.modes;
    SetAdapterConfig(adapter);

    start.limits.seconds = options.seconds;
    start.limits.frames = options.frames;
    // Without a display nobody can press Escape.
    if (headless && options.seconds < 0 && options.frames < 0)
        start.limits.seconds = kHeadlessSeconds;
    StartRun(start.limits);

    // An explicit --capture wins; otherwise headless runs capture to the default file and windowed
    // runs capture nothing.
    start.capturePath = !options.capture.empty() ? options.capture
                        : headless               ? kHeadlessCapture
                                                 : "";
    g_capturePath = start.capturePath;
    return start;
}

SessionEnd EndSession() {
    ResetWindowSystem();
    SessionEnd end;
    end.frames = PresentedFrameCount();
    end.seconds = RunSeconds();
    end.capturePath = g_capturePath;
    if (!g_capturePath.empty()) {
        const uint32_t* argb = nullptr;
        int width = 0, height = 0;
        // Checked after ResetWindowSystem, which leaves the run's frame buffer alone.
        if (!LastPresentedFrame(&argb, &width, &height)) {
            end.captureError = "no frame was presented";
        } else {
            end.captureTried = true;
            // Written before StartRun below, which clears the run's frame buffer that argb may
            // point into.
            end.captured = WritePng(g_capturePath, argb, width, height, &end.captureError);
        }
    }
    g_capturePath.clear();

    ActiveBackend().Close();
    ForgetActiveBackend();
    ResetAdapterConfig();
    ResetClock();
    // Empty limits (both negative) so no Escape is released outside a session.
    StartRun(RunLimits{});
    return end;
}

}  // namespace platform
