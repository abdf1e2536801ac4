// The application in-process on the headless platform: the run log of each set-up path, the
// statistics report, the message loop and the log file itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/demo.h"
#include "app/main_window.h"
#include "app/run_log.h"
#include "platform/clock.h"
#include "platform/device/adapter.h"
#include "platform/device/device.h"
#include "platform/entry/session.h"
#include "platform/headless/headless.h"
#include "tests/app/test_folder.h"

namespace {

using Lines = std::vector<std::string>;

// What one WinMain run leaves behind. exitCode starts at -1, so a run that never stores a code
// cannot pass the checks for 0; presented is the frame count EndSession reports.
struct RunResult {
    int exitCode = -1;
    Lines log;
    bool logWellFormed = false;
    uint64_t presented = 0;
};

// WinMain as the program runs it, headless with a fixed clock of 5000 ms, after prepare.
RunResult RunWinMain(std::vector<const char*> args, const std::function<void()>& prepare = {}) {
    // The program name goes first because ParseOptions reads the list like argv. The fixed clock
    // of 5000 ms makes start and end time equal in every report, which is what Statistics expects.
    args.insert(args.begin(), {"vantor-demo", "--headless", "--clock-ms", "5000"});
    platform::Options options;
    std::string error;
    // EXPECT rather than ASSERT: a parse failure is reported with its error text, but the run
    // still goes ahead.
    EXPECT_TRUE(platform::ParseOptions(int(args.size()), args.data(), &options, &error)) << error;
    // The session starts before prepare, so adapter changes and queued input made in prepare apply
    // to this run.
    platform::StartSession(options);
    if (prepare) prepare();
    // WinMain takes a writable LPSTR, so the empty command line is a one-byte char array rather
    // than a string literal.
    char commandLine[] = "";
    RunResult run;
    run.exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
    run.presented = platform::EndSession().frames;
    // The log is read only after EndSession, once WinMain has returned and the run has written its
    // last line.
    run.log = ReadLines("log.txt", &run.logWellFormed);
    return run;
}

// The report of a run that set up and rendered frames with the clock at 5000 throughout.
Lines Statistics(int frames) {
    // With the clock fixed, start and end are both 5000, so the duration is 0 s and the average is
    // 0 whatever the count. For example, Statistics(3) differs from Statistics(12) only in the
    // line "\tTotal Frame Count: 3". After a failed set-up the start time stays 0 instead, giving
    // 5 s.
    return {"Statistics:",
            "\tStart Time (ms): 5000",
            "\tEnd Time (ms): 5000",
            "\tDuration (s): 0",
            "\tTotal Frame Count: " + std::to_string(frames),
            "\tAverage FPS: 0"};
}

// The report after a failed set-up: the loop never started.
const Lines kFailedStatistics = {
    "Statistics:",       "\tStart Time (ms): 0",   "\tEnd Time (ms): 5000",
    "\tDuration (s): 5", "\tTotal Frame Count: 0", "\tAverage FPS: 0"};

// a is taken by value, so the caller's list is left unchanged and the joined copy is returned.
Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The config is read, changed and written back, so fields that change leaves alone keep their
// current values. Here it is only called after StartSession.
void ChangeAdapter(const std::function<void(platform::AdapterConfig*)>& change) {
    platform::AdapterConfig config = platform::CurrentAdapterConfig();
    change(&config);
    platform::SetAdapterConfig(config);
}

// ---- Device set-up

struct SetupCase {
    const char* name;
    // An empty string is different from null: it passes --modes with no modes at all (the NoModes
    // case).
    const char* modes;  // --modes, or null for the headless adapter's own
    // Applied to the adapter inside RunWinMain's prepare, after the session starts and before
    // WinMain; empty means the adapter is left as it is.
    std::function<void(platform::AdapterConfig*)> fault;
    // The log lines up to the end of set-up; the six statistics lines are appended in the test.
    Lines setupLines;
    bool succeeds;
};

class DeviceSetup : public testing::TestWithParam<SetupCase> {
  protected:
    TestFolder folder_;
};

// The exit code is 0 even when set-up fails. A failed set-up is seen only in the log, in
// kFailedStatistics and in zero presented frames.
TEST_P(DeviceSetup, LogsEachStepAndExitsWithZero) {
    const SetupCase& c = GetParam();
    std::vector<const char*> args = {"--frames", "3"};
    if (c.modes) args.insert(args.end(), {"--modes", c.modes});
    const RunResult run = RunWinMain(args, [&] {
        if (c.fault) ChangeAdapter(c.fault);
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.logWellFormed);
    EXPECT_EQ(run.log, Join(c.setupLines, c.succeeds ? Statistics(3) : kFailedStatistics));
    EXPECT_EQ(run.presented, c.succeeds ? 3u : 0u);
}

const char* const kStarted = "InitialiseD3D Started...";
const char* const kFinished = "InitialiseD3D Finished OK";
const char* const kDepth32 = "\t32bit depth buffer selected";
const char* const kDepth24 = "\t24bit depth buffer selected";
// The text names 800 x 600, the size every case here sets up at.
const char* const kNoBackBuffer = "\tUnable to select back buffer format for 800 x 600.";

// BackBuffer(32, 22) gives "\t800 x 600 x 32bit back buffer format selected. Format = 22."
std::string BackBuffer(int bits, int format) {
    return "\t800 x 600 x " + std::to_string(bits) +
           "bit back buffer format selected. Format = " + std::to_string(format) + ".";
}

// Modes are written "width x height:format". In the cases only 800x600 modes are considered.
// Formats 20 and 22 count as 32-bit and 23 as 16-bit, while 21 and 25 belong to neither class. A
// 32-bit mode wins over an earlier 16-bit one: in 32BitAfter16Bit, 800x600:23 comes first, yet 22
// is chosen. Among 32-bit modes the first listed wins, so 20 beats a later 22.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSetup,
    testing::Values(
        SetupCase{"HeadlessAdapter",
                  nullptr,
                  {},
                  {kStarted, BackBuffer(32, 22), kDepth32, kFinished},
                  true},
        SetupCase{"NoModes", "", {}, {kStarted, kNoBackBuffer}, false},
        SetupCase{"OnlyOtherSizes", "1024x768:22,640x480:23", {}, {kStarted, kNoBackBuffer}, false},
        SetupCase{"Only16Bit",
                  "800x600:23",
                  {},
                  {kStarted, BackBuffer(16, 23), kDepth32, kFinished},
                  true},
        SetupCase{"32BitAfter16Bit",
                  "640x480:22,1024x768:23,800x600:23,800x600:24,640x480:23,800x600:30,"
                  "1024x768:22,800x600:21,1024x768:23,800x600:22",
                  {},
                  {kStarted, BackBuffer(32, 22), kDepth32, kFinished},
                  true},
        SetupCase{"FirstFitting32BitWins",
                  "800x600:23,640x480:22,800x600:24,800x600:20,800x600:22",
                  {},
                  {kStarted, BackBuffer(32, 20), kDepth32, kFinished},
                  true},
        SetupCase{
            "AlphaFormatsAreInNeitherClass", "800x600:21", {}, {kStarted, kNoBackBuffer}, false},
        SetupCase{"AlphaAnd16Bit",
                  "800x600:21,800x600:25,800x600:23",
                  {},
                  {kStarted, BackBuffer(16, 23), kDepth32, kFinished},
                  true},
        SetupCase{"D32Rejected",
                  nullptr,
                  [](platform::AdapterConfig* a) {
                      // With D32 refused, the next depth format tried is D24X8, which is logged as
                      // the 24bit line.
                      a->depthCheckResults = {{D3DFMT_D32, D3DERR_NOTAVAILABLE}};
                  },
                  {kStarted, BackBuffer(32, 22), kDepth24, kFinished},
                  true},
        SetupCase{"PositiveResultRejectsToo",
                  nullptr,
                  [](platform::AdapterConfig* a) {
                      // Any nonzero check result refuses a format, not only negative ones. Results
                      // 1 and 2 here push the choice down to 16-bit.
                      a->depthCheckResults = {{D3DFMT_D32, 1}, {D3DFMT_D24X8, 2}};
                  },
                  {kStarted, BackBuffer(32, 22), "\t16bit depth buffer selected", kFinished},
                  true},
        SetupCase{"NoDepthBuffer",
                  nullptr,
                  [](platform::AdapterConfig* a) {
                      // With all three refused, set-up logs the failure but still finishes OK and
                      // renders, so succeeds is true.
                      a->depthCheckResults = {{D3DFMT_D32, D3DERR_NOTAVAILABLE},
                                              {D3DFMT_D24X8, D3DERR_NOTAVAILABLE},
                                              {D3DFMT_D16, D3DERR_NOTAVAILABLE}};
                  },
                  {kStarted, BackBuffer(32, 22), "\tUnable to select depth buffer.", kFinished},
                  true},
        SetupCase{"NoInterface",
                  nullptr,
                  [](platform::AdapterConfig* a) { a->failCreate = true; },
                  {kStarted, "\tUnable to create DirectX8 interface."},
                  false},
        SetupCase{"DeviceCreationFails",
                  nullptr,
                  [](platform::AdapterConfig* a) { a->failCreateDevice = true; },
                  {kStarted, BackBuffer(32, 22), kDepth32, "\tUnable to create device."},
                  false}),
    [](const testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

// Calls InitialiseD3D directly, so the window class and window that WinMain would create are made
// here.
TEST(DeviceSetupParameters, TheDeviceGetsTheChosenFormatsAndStates) {
    TestFolder folder;
    platform::Options options;
    options.headless = true;
    options.modesGiven = true;
    // The single mode, 800x600 at format 23, must yield the R5G6B5 back buffer checked below.
    options.modes = {{800, 600, 60, 23}};
    platform::StartSession(options);
    ChangeAdapter([](platform::AdapterConfig* a) {
        a->depthCheckResults = {{D3DFMT_D32, D3DERR_NOTAVAILABLE}};
    });
    WNDCLASSEXA record = {};
    record.cbSize = sizeof(WNDCLASSEXA);
    record.lpfnWndProc = WindowProc;
    // CreateWindowExA below must name this same class.
    record.lpszClassName = "Corvane 4";
    RegisterClassExA(&record);
    HWND window = CreateWindowExA(0, "Corvane 4", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    {
        // The inner block destroys the Demo, and with it the device, before EndSession runs.
        Demo demo;
        ASSERT_EQ(demo.InitialiseD3D(window, 800, 600), S_OK);
        // The demo's device is the platform's Device object, so its chosen buffers can be
        // inspected directly.
        const auto* device = static_cast<platform::Device*>(demo.device);
        EXPECT_EQ(device->BackBuffer().format, uint32_t(D3DFMT_R5G6B5));
        EXPECT_EQ(device->BackBuffer().width, 800);
        EXPECT_EQ(device->DepthBuffer().format, uint32_t(D3DFMT_D24X8));
        platform::headless::WindowState state;
        ASSERT_TRUE(platform::headless::NewestWindow(&state));
        // The newest headless window is in full-screen state after InitialiseD3D.
        EXPECT_TRUE(state.fullScreen);
    }
    platform::EndSession();
}

// ---- Statistics

struct StatisticsCase {
    const char* name;
    DWORD startTime, endTime, frameCount;
    Lines expected;
};

class StatisticsReport : public testing::TestWithParam<StatisticsCase> {
  protected:
    TestFolder folder_;
};

TEST_P(StatisticsReport, IsWrittenByTheDestructor) {
    const StatisticsCase& c = GetParam();
    // The demo is created on the heap so that delete runs the destructor, which writes the report,
    // only after the end clock has been fixed.
    Demo* demo = new Demo();
    demo->StartLog();
    demo->startTime = c.startTime;
    demo->frameCount = c.frameCount;
    // The destructor reads this fixed clock as the end time.
    platform::SetClockFixed(c.endTime);
    delete demo;
    // Puts the clock back so later tests do not inherit the fixed time.
    platform::ResetClock();
    EXPECT_EQ(ReadLines("log.txt"), c.expected);
}

// Duration is (end - start) / 1000, truncated, and the average is frames / duration, also
// truncated: 1999 ms gives 1 s, and 119 / 2 gives 59. The subtraction is unsigned, so start
// 4294966296 (2^32 - 1000) to end 1000 gives 2000 ms, and times print as signed, so that start
// shows as -1000. A duration of 0 s gives an average of 0 rather than a division. 2147484648 (2^31
// + 1000) prints as -2147482648 but yields 2147484 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatisticsReport,
    testing::Values(
        StatisticsCase{"DurationTruncates",
                       0,
                       1999,
                       7,
                       {"Statistics:", "\tStart Time (ms): 0", "\tEnd Time (ms): 1999",
                        "\tDuration (s): 1", "\tTotal Frame Count: 7", "\tAverage FPS: 7"}},
        StatisticsCase{"AverageTruncates",
                       1000,
                       3000,
                       119,
                       {"Statistics:", "\tStart Time (ms): 1000", "\tEnd Time (ms): 3000",
                        "\tDuration (s): 2", "\tTotal Frame Count: 119", "\tAverage FPS: 59"}},
        StatisticsCase{"ClockWrapsDuringTheRun",
                       4294966296u,
                       1000,
                       10,
                       {"Statistics:", "\tStart Time (ms): -1000", "\tEnd Time (ms): 1000",
                        "\tDuration (s): 2", "\tTotal Frame Count: 10", "\tAverage FPS: 5"}},
        StatisticsCase{"UnderOneSecondAveragesZero",
                       100,
                       900,
                       48,
                       {"Statistics:", "\tStart Time (ms): 100", "\tEnd Time (ms): 900",
                        "\tDuration (s): 0", "\tTotal Frame Count: 48", "\tAverage FPS: 0"}},
        StatisticsCase{"LoopNeverRanEarlyInTheClock",
                       0,
                       999,
                       0,
                       {"Statistics:", "\tStart Time (ms): 0", "\tEnd Time (ms): 999",
                        "\tDuration (s): 0", "\tTotal Frame Count: 0", "\tAverage FPS: 0"}},
        StatisticsCase{"ValuesFrom2To31PrintNegative",
                       0,
                       2147484648u,
                       0,
                       {"Statistics:", "\tStart Time (ms): 0", "\tEnd Time (ms): -2147482648",
                        "\tDuration (s): 2147484", "\tTotal Frame Count: 0", "\tAverage FPS: 0"}}),
    [](const testing::TestParamInfo<StatisticsCase>& info) {
        return std::string(info.param.name);
    });

// ---- Message loop

struct Input {
    platform::InputEvent::Kind kind;
    uint32_t key;
    // The event is queued to be delivered after this many frames; 0 delivers it before the first
    // frame.
    uint64_t afterFrames;
};

struct LoopCase {
    const char* name;
    std::vector<const char*> args;
    std::vector<Input> script;
    int frames;  // rendered, counted and presented
};

class MessageLoop : public testing::TestWithParam<LoopCase> {
  protected:
    TestFolder folder_;
};

TEST_P(MessageLoop, EndsAfterTheExpectedFrames) {
    const LoopCase& c = GetParam();
    const RunResult run = RunWinMain(c.args, [&] {
        for (const Input& input : c.script)
            platform::headless::QueueInput({input.kind, input.key, nullptr}, input.afterFrames);
    });
    EXPECT_EQ(run.exitCode, 0);
    // Ten lines: four set-up lines from the headless adapter plus six statistics lines, so index 8
    // is the frame count.
    ASSERT_EQ(run.log.size(), 10u);
    EXPECT_EQ(run.log[8], "\tTotal Frame Count: " + std::to_string(c.frames));
    // No frame is rendered once WM_QUIT has been taken.
    EXPECT_EQ(run.presented, uint64_t(c.frames));
}

constexpr auto kDown = platform::InputEvent::kKeyDown;
constexpr auto kUp = platform::InputEvent::kKeyUp;
constexpr auto kClose = platform::InputEvent::kClose;

// 0x1B ends the run only when it is released, not when pressed. A release queued after 3 frames
// leaves 3 frames, even with 600 seconds allowed. Releasing 'A', ' ', 0x0D or 0x70 changes
// nothing, so the frame limit decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageLoop,
    testing::Values(
        LoopCase{"FrameLimit", {"--frames", "12"}, {}, 12},
        LoopCase{"ZeroFrames", {"--frames", "0"}, {}, 0},
        LoopCase{"OtherKeysDoNotEndTheRun",
                 {"--frames", "8"},
                 {{kDown, 'A', 1}, {kUp, 'A', 2}, {kUp, ' ', 3}, {kUp, 0x0D, 4}, {kUp, 0x70, 5}},
                 8},
        LoopCase{"PressingEscapeDoesNothing", {"--frames", "8"}, {{kDown, 0x1B, 2}}, 8},
        LoopCase{"ReleasingEscapeEndsTheRun",
                 {"--seconds", "600"},
                 {{kDown, 0x1B, 2}, {kUp, 0x1B, 3}},
                 3},
        LoopCase{"EscapeBeforeTheFirstFrame", {"--seconds", "600"}, {{kUp, 0x1B, 0}}, 0},
        LoopCase{"TheCloseBoxEndsTheRun", {"--seconds", "600"}, {{kClose, 0, 5}}, 5}),
    [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// --seconds counts from the loop's first peek: however long the set-up takes (here a wait
// before WinMain stands for it), the loop gets its seconds and renders.
TEST(MessageLoopEdges, TheSecondsCountFromTheFirstPeek) {
    TestFolder folder;
    // The 400 ms wait is longer than the 0.3 s allowed. Frames are still presented only because
    // the seconds are counted from the loop's first peek, not from the start of the run.
    const RunResult run = RunWinMain(
        {"--seconds", "0.3"}, [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.log.size(), 10u);
    EXPECT_GT(run.presented, 0u);
}

// A quit posted before RunLoop is taken on the first pass, so no frame is rendered or presented.
TEST(MessageLoopEdges, AWaitingQuitEndsTheLoopBeforeAnyFrame) {
    TestFolder folder;
    platform::Options options;
    options.headless = true;
    platform::StartSession(options);
    WNDCLASSEXA record = {};
    record.cbSize = sizeof(WNDCLASSEXA);
    record.lpfnWndProc = WindowProc;
    record.lpszClassName = "Corvane 4";
    RegisterClassExA(&record);
    HWND window = CreateWindowExA(0, "Corvane 4", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    {
        Demo demo;
        // Initialise runs the full set-up that WinMain would do, before the loop is entered
        // directly.
        ASSERT_TRUE(demo.Initialise(window, 800, 600));
        ShowWindow(window, SW_SHOWDEFAULT);
        PostQuitMessage(0);
        demo.RunLoop();
        EXPECT_EQ(demo.frameCount, 0u);
        EXPECT_EQ(platform::PresentedFrameCount(), 0u);
    }
    platform::EndSession();
}

TEST(MessageLoopEdges, RenderFrameWithoutADeviceChangesNothing) {
    // A Demo that was never initialised has no device, and RenderFrame leaves frameCount at 0.
    Demo demo;
    demo.RenderFrame();
    EXPECT_EQ(demo.frameCount, 0u);
}

// ---- The log file

TEST(RunLog, NothingIsWrittenBeforeStartLog) {
    TestFolder folder;
    Demo demo;
    demo.Log("early %d", 1);
    struct stat info;
    // stat fails because Log, before StartLog, never creates the file.
    EXPECT_NE(stat("log.txt", &info), 0);
}

TEST(RunLog, StartLogEmptiesThePreviousRunsLog) {
    TestFolder folder;
    {
        std::ofstream old("log.txt");
        old << "previous run\n";
    }
    Demo demo;
    // StartLog empties the existing file, so no text from the previous run remains.
    demo.StartLog();
    EXPECT_TRUE(ReadLines("log.txt").empty());
    demo.Log("\t%d x %d", 800, 600);
    demo.Log("next");
    bool wellFormed = false;
    EXPECT_EQ(ReadLines("log.txt", &wellFormed), (Lines{"\t800 x 600", "next"}));
    EXPECT_TRUE(wellFormed);
    // The report would add six lines on destruction; turning logging off keeps the file as
    // checked.
    demo.loggingEnabled = false;  // no report from the destructor
}

// A log that cannot be opened, or whose writes fail, is said once on stderr and counts as
// not written; the run goes on as usual.
struct UnwritableLog {
    const char* name;
    void (*prepare)();
    // The system's text for the error, as printed after the fixed prefix on stderr.
    const char* said;
};

class RunLogUnwritable : public testing::TestWithParam<UnwritableLog> {
  protected:
    TestFolder folder_;
};

TEST_P(RunLogUnwritable, IsSaidOnceAndTheRunGoesOn) {
    // prepare puts the obstacle in place before the run starts, inside this test's folder.
    GetParam().prepare();
    testing::internal::CaptureStderr();
    const RunResult run = RunWinMain({"--frames", "2"});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.presented, 2u);
    // Exactly one message, even though the run logs many lines.
    EXPECT_EQ(said, std::string("log.txt could not be written: ") + GetParam().said + "\n");
    EXPECT_FALSE(RunLogWritten());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunLogUnwritable,
    testing::Values(
        // A folder in the log's place cannot be opened as a file, whoever runs the test.
        UnwritableLog{"AFolderInItsPlace", [] { std::filesystem::create_directory("log.txt"); },
                      "Is a directory"},
        // Every write to the full-disk device fails with ENOSPC.
        UnwritableLog{"AFullDisk", [] { std::filesystem::create_symlink("/dev/full", "log.txt"); },
                      "No space left on device"}),
    [](const testing::TestParamInfo<UnwritableLog>& info) { return std::string(info.param.name); });

TEST(RunLog, AWrittenLogCountsAsWrittenUntilAWriteFails) {
    TestFolder folder;
    Demo demo;
    EXPECT_FALSE(RunLogWritten());  // no log started
    demo.StartLog();
    demo.Log("line %d", 1);
    EXPECT_TRUE(RunLogWritten());
    // The log is replaced with a link to the full-disk device, so every later write fails.
    std::filesystem::remove("log.txt");
    std::filesystem::create_symlink("/dev/full", "log.txt");
    testing::internal::CaptureStderr();
    demo.Log("line %d", 2);
    demo.Log("line %d", 3);
    // Two failed writes give a single message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "log.txt could not be written: No space left on device\n");
    EXPECT_FALSE(RunLogWritten());
    // A new run starts with a new log.
    std::filesystem::remove("log.txt");
    // After the file is removed, a new StartLog clears the failed state: the log counts as written
    // again before any Log call.
    demo.StartLog();
    EXPECT_TRUE(RunLogWritten());
    demo.loggingEnabled = false;  // no report from the destructor
}

}  // namespace
