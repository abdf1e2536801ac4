// The program as a user runs it: vantor-demo in a fresh folder, its exit code, its log, its
// picture and what it prints; and once on a real X server with a real key release.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "math/vantor_math.h"
#include "tests/app/test_folder.h"
#include "tests/support/child_process.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

using test_support::FindOnPath;
using test_support::ReadAll;
using test_support::StartProgram;
using test_support::WaitProgram;
using test_support::XServer;

struct ProgramRun {
    int exitCode;
    std::string out, err;
    Lines log;
    bool logWellFormed = false;
};

// The program's files are kept apart from its outputs in their own folder.
ProgramRun RunDemo(const TestFolder& folder, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const std::string base =
        folder.Path() + "/../" + std::filesystem::path(folder.Path()).filename().string() + "-demo";
    ProgramRun run;
    run.exitCode =
        WaitProgram(StartProgram(VANTOR_DEMO_PATH, args, folder.Path(), environment, base));
    run.out = ReadAll(base + ".out");
    run.err = ReadAll(base + ".err");
    std::filesystem::remove(base + ".out");
    std::filesystem::remove(base + ".err");
    run.log = ReadLines(folder.Path() + "/log.txt", &run.logWellFormed);
    return run;
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Width and height from a PNG's header; 0 x 0 when it is not one.
std::pair<int, int> PngSize(const std::string& path) {
    const std::string data = ReadAll(path);
    if (data.size() < 24 || data.compare(1, 3, "PNG") != 0) return {0, 0};
    auto word = [&](size_t at) {
        return int((uint8_t(data[at]) << 24) | (uint8_t(data[at + 1]) << 16) |
                   (uint8_t(data[at + 2]) << 8) | uint8_t(data[at + 3]));
    };
    return {word(16), word(20)};
}

const Lines kSetup = {"InitialiseD3D Started...",
                      "\t800 x 600 x 32bit back buffer format selected. Format = 22.",
                      "\t32bit depth buffer selected", "InitialiseD3D Finished OK"};

TEST(Program, HeadlessRunOfAHundredFrames) {
    TestFolder folder;
    const ProgramRun run = RunDemo(folder, {"--headless", "--frames", "100", "--clock-ms", "7000"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.logWellFormed);
    Lines expected = kSetup;
    expected.insert(expected.end(),
                    {"Statistics:", "\tStart Time (ms): 7000", "\tEnd Time (ms): 7000",
                     "\tDuration (s): 0", "\tTotal Frame Count: 100", "\tAverage FPS: 0"});
    EXPECT_EQ(run.log, expected);
    EXPECT_EQ(PngSize(folder.Path() + "/last-frame.png"), std::make_pair(800, 600));
    // One line at the start, one at the end saying where the outputs went.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
    EXPECT_NE(run.out.find("100 frames"), std::string::npos);
    EXPECT_NE(run.out.find(folder.Path() + "/log.txt"), std::string::npos);
    EXPECT_NE(run.out.find(folder.Path() + "/last-frame.png"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST(Program, NoUsableModeEndsQuietlyWithTheReport) {
    TestFolder folder;
    const ProgramRun run =
        RunDemo(folder, {"--headless", "--modes", "1024x768:22", "--frames", "10"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.log.size(), 8u);
    EXPECT_EQ(run.log[1], "\tUnable to select back buffer format for 800 x 600.");
    EXPECT_EQ(run.log[2], "Statistics:");
    EXPECT_EQ(run.log[3], "\tStart Time (ms): 0");
    EXPECT_EQ(run.log[6], "\tTotal Frame Count: 0");
    EXPECT_EQ(run.log[7], "\tAverage FPS: 0");
    EXPECT_FALSE(Exists(folder.Path() + "/last-frame.png"));
}

TEST(Program, WithoutADisplayItRunsHeadlessAndCaptures) {
    TestFolder folder;
    const ProgramRun run = RunDemo(folder, {"--frames", "3", "--capture", "shot.png"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.log.size(), 10u);
    EXPECT_EQ(run.log[8], "\tTotal Frame Count: 3");
    EXPECT_NE(run.out.find("headless (no display could be opened"), std::string::npos);
    EXPECT_EQ(PngSize(folder.Path() + "/shot.png"), std::make_pair(800, 600));
}

// A log.txt that cannot be opened (a folder in its place) or whose writes fail (a full
// disk) is said once on stderr, the summary does not name it as written, and the run, its
// picture and its exit code are as usual.
struct UnwritableLog {
    const char* name;
    void (*prepare)(const std::string& log);
    const char* said;
};

class ProgramWithAnUnwritableLog : public testing::TestWithParam<UnwritableLog> {};

TEST_P(ProgramWithAnUnwritableLog, SaysSoOnceAndTheRunGoesOn) {
    TestFolder folder;
    GetParam().prepare(folder.Path() + "/log.txt");
    const ProgramRun run = RunDemo(folder, {"--headless", "--frames", "5"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, std::string("log.txt could not be written: ") + GetParam().said + "\n");
    EXPECT_NE(run.out.find("5 frames"), std::string::npos);
    EXPECT_NE(run.out.find("log: not written"), std::string::npos);
    EXPECT_EQ(run.out.find(folder.Path() + "/log.txt;"), std::string::npos);
    EXPECT_EQ(PngSize(folder.Path() + "/last-frame.png"), std::make_pair(800, 600));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramWithAnUnwritableLog,
                         testing::Values(UnwritableLog{"AFolderInItsPlace",
                                                       [](const std::string& log) {
                                                           std::filesystem::create_directory(log);
                                                       },
                                                       "Is a directory"},
                                         UnwritableLog{"AFullDisk",
                                                       [](const std::string& log) {
                                                           std::filesystem::create_symlink(
                                                               "/dev/full", log);
                                                       },
                                                       "No space left on device"}),
                         [](const testing::TestParamInfo<UnwritableLog>& info) {
                             return std::string(info.param.name);
                         });

// A capture that cannot be written leaves no partial or temporary file and keeps whatever
// was at the path; an explicit --capture then ends with exit code 1, the run and its log
// unchanged.
struct FailedCapture {
    const char* name;
    std::vector<std::string> args;
    void (*prepare)(const std::string& folder);
    int exitCode;
};

class ProgramWithAFailedCapture : public testing::TestWithParam<FailedCapture> {};

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(ProgramWithAFailedCapture, SaysWhyAndLeavesNoPartialFile) {
    const FailedCapture& c = GetParam();
    TestFolder folder;
    if (c.prepare) c.prepare(folder.Path());
    std::vector<std::string> before = FolderEntries(folder.Path());
    before.push_back("log.txt");
    std::sort(before.begin(), before.end());
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunDemo(folder, args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find("picture"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("picture: not written ("), std::string::npos) << run.out;
    ASSERT_EQ(run.log.size(), 10u);
    EXPECT_EQ(run.log[4], "Statistics:");
    EXPECT_EQ(FolderEntries(folder.Path()), before);
    if (Exists(folder.Path() + "/shot.png/old.png")) {
        EXPECT_EQ(ReadAll(folder.Path() + "/shot.png/old.png"), "old picture");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramWithAFailedCapture,
    testing::Values(
        FailedCapture{"MissingFolder", {"--frames", "2", "--capture", "missing/shot.png"}, {}, 1},
        FailedCapture{"NoFramePresented", {"--frames", "0", "--capture", "shot.png"}, {}, 1},
        FailedCapture{"AFolderInThePicturesPlace",
                      {"--frames", "2", "--capture", "shot.png"},
                      [](const std::string& folder) {
                          std::filesystem::create_directory(folder + "/shot.png");
                          std::ofstream(folder + "/shot.png/old.png") << "old picture";
                      },
                      1},
        // Nobody asked for the default picture: said, but the exit code stays 0.
        FailedCapture{"TheDefaultPicture",
                      {"--frames", "2"},
                      [](const std::string& folder) {
                          std::filesystem::create_directory(folder + "/last-frame.png");
                      },
                      0}),
    [](const testing::TestParamInfo<FailedCapture>& info) { return std::string(info.param.name); });

TEST(Program, ACaptureReplacesTheEarlierPicture) {
    TestFolder folder;
    std::ofstream(folder.Path() + "/shot.png") << "old picture";
    const ProgramRun run =
        RunDemo(folder, {"--headless", "--frames", "2", "--capture", "shot.png"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(PngSize(folder.Path() + "/shot.png"), std::make_pair(800, 600));
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"log.txt", "shot.png"}));
}

// With stdout and stderr a pipe nobody reads, the writes fail and the run goes on to its
// picture and exit code 0.
TEST(Program, ClosedOutputsDoNotEndTheRun) {
    TestFolder folder;
    std::filesystem::create_directory(folder.Path() + "/log.txt");  // for a line on stderr
    const pid_t demo =
        test_support::StartProgramAdjusted(VANTOR_DEMO_PATH, {"--headless", "--frames", "3"},
                                           folder.Path(), {}, "demo", test_support::CloseOutputs);
    EXPECT_EQ(WaitProgram(demo), 0);
    EXPECT_EQ(PngSize(folder.Path() + "/last-frame.png"), std::make_pair(800, 600));
}

TEST(Program, OneFrameIsOneFrame) {
    TestFolder folder;
    const ProgramRun run = RunDemo(folder, {"--headless", "--frames", "1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("until 1 frame has been presented;"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": 1 frame in "), std::string::npos) << run.out;
}

TEST(Program, AnInterruptEndsAHeadlessRunWithItsReport) {
    TestFolder folder;
    const pid_t demo = StartProgram(VANTOR_DEMO_PATH, {"--headless", "--seconds", "600"},
                                    folder.Path(), {}, "demo");
    // Interrupt once the start line says the platform is up.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ReadAll(folder.Path() + "/demo.out").empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    kill(demo, SIGINT);
    EXPECT_EQ(WaitProgram(demo), 0);
    const Lines log = ReadLines(folder.Path() + "/log.txt");
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[4], "Statistics:");
    EXPECT_NE(ReadAll(folder.Path() + "/demo.out").find("fps on average"), std::string::npos);
}

TEST(Program, HelpAndVersionGoToStandardOutput) {
    const std::string version = "vantor-demo " + std::to_string(VANTOR_MATH_VERSION_MAJOR) + "." +
                                std::to_string(VANTOR_MATH_VERSION_MINOR) + "." +
                                std::to_string(VANTOR_MATH_VERSION_PATCH) + "\n";
    const struct {
        const char* option;
        std::string start;  // what standard output starts with
    } kCases[] = {{"--help", "usage: vantor-demo"}, {"--version", version}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.option);
        TestFolder folder;
        const ProgramRun run = RunDemo(folder, {c.option});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.rfind(c.start, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(Exists(folder.Path() + "/log.txt"));
    }
}

class ProgramRefuses : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ProgramRefuses, WithUsageAndExitCodeTwoBeforeAnythingRuns) {
    TestFolder folder;
    const ProgramRun run = RunDemo(folder, GetParam());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: vantor-demo"), std::string::npos);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());  // no log, no picture
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramRefuses,
                         testing::Values(std::vector<std::string>{"--windowed"},
                                         std::vector<std::string>{"--version=2"},
                                         std::vector<std::string>{"--frames", "many"},
                                         std::vector<std::string>{"--modes", "800x600"},
                                         std::vector<std::string>{"--headless", "--seconds"},
                                         // The picture would overwrite the run log.
                                         std::vector<std::string>{"--capture", "log.txt"},
                                         std::vector<std::string>{"--capture", "./log.txt"},
                                         std::vector<std::string>{"--capture=log.txt"},
                                         // Not a file named "--headless".
                                         std::vector<std::string>{"--capture", "--headless"}));

// ---- On a real X server

TEST(ProgramOnADisplay, ReleasingEscapeInTheWindowEndsTheRun) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string xdotool = FindOnPath("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb (tools/install-deps)";
    XServer server(xvfb, "1024x768x24");
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";

    TestFolder folder;
    // Under the leak checker, leaks of the display libraries (loaded and unloaded again
    // through SDL) cannot be told from ours; our code's leaks are checked by the headless runs.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::vector<std::string> environment = {
        "DISPLAY=" + server.Display(), "WAYLAND_DISPLAY",
        "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"};
    const pid_t demo = StartProgram(VANTOR_DEMO_PATH, {}, folder.Path(), environment, "demo");
    // Waits for the shown window of the class, gives it the keyboard, lets it draw for a
    // second (the window is shown before the loop draws its first frame, so an Escape sent at
    // once may end a run of no frames on a busy machine), presses and releases Escape, and
    // prints its title.
    const pid_t keys = StartProgram(
        xdotool,
        {"search", "--sync", "--onlyvisible", "--class", "^Corvane 4$", "windowfocus", "--sync",
         "%1", "sleep", "1", "key", "--delay", "50", "Escape", "getwindowname", "%1"},
        folder.Path(), environment, "xdotool");
    const int keysExit = WaitProgram(keys, 60s);
    const int demoExit = WaitProgram(demo, 60s);
    EXPECT_EQ(keysExit, 0) << ReadAll(folder.Path() + "/xdotool.err");
    EXPECT_EQ(ReadAll(folder.Path() + "/xdotool.out"), "Vantor: Tutorial 4\n");
    EXPECT_EQ(demoExit, 0) << ReadAll(folder.Path() + "/demo.err");
    EXPECT_NE(ReadAll(folder.Path() + "/demo.out").find("in a window on the display"),
              std::string::npos);

    bool wellFormed = false;
    const Lines log = ReadLines(folder.Path() + "/log.txt", &wellFormed);
    EXPECT_TRUE(wellFormed);
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 4), kSetup);
    EXPECT_EQ(log[4], "Statistics:");
    EXPECT_EQ(log[8].rfind("\tTotal Frame Count: ", 0), 0u);
    EXPECT_NE(log[8], "\tTotal Frame Count: 0");
}

}  // namespace
