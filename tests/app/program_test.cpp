// The program as a user runs it: vantor-demo in a fresh folder, its exit code, its log, its
// picture and what it prints; and once on a real X server with a real key release.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/app/test_folder.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

struct Child {
    pid_t pid = -1;
};

// Starts program with args in folder, stdout and stderr going to files there; environment
// changes are "NAME=value" to set and "NAME" to remove.
Child Start(const std::string& program, const std::vector<std::string>& args,
            const std::string& folder, const std::vector<std::string>& environment,
            const std::string& outputName) {
    Child child;
    child.pid = fork();
    if (child.pid != 0) return child;
    if (chdir(folder.c_str()) != 0) _exit(127);
    const std::string out = outputName + ".out", err = outputName + ".err";
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    for (const std::string& change : environment) {
        const size_t equals = change.find('=');
        if (equals == std::string::npos)
            unsetenv(change.c_str());
        else
            setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
}

// The exit code, or -1 when the child had to be killed after the safety limit (a hang).
int Wait(const Child& child, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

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
    run.exitCode = Wait(Start(VANTOR_DEMO_PATH, args, folder.Path(), environment, base));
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

TEST(Program, AnUnwritableLogIsSaidOnceAndTheExitCodeStaysZero) {
    TestFolder folder;
    std::filesystem::create_directory(folder.Path() + "/log.txt");
    const ProgramRun run = RunDemo(folder, {"--headless", "--frames", "5"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "log.txt could not be written: Is a directory\n");
    EXPECT_NE(run.out.find("5 frames"), std::string::npos);
    EXPECT_NE(run.out.find("log: not written"), std::string::npos);
}

TEST(Program, AnInterruptEndsAHeadlessRunWithItsReport) {
    TestFolder folder;
    const Child demo =
        Start(VANTOR_DEMO_PATH, {"--headless", "--seconds", "600"}, folder.Path(), {}, "demo");
    // Interrupt once the start line says the platform is up.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ReadAll(folder.Path() + "/demo.out").empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    kill(demo.pid, SIGINT);
    EXPECT_EQ(Wait(demo), 0);
    const Lines log = ReadLines(folder.Path() + "/log.txt");
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[4], "Statistics:");
    EXPECT_NE(ReadAll(folder.Path() + "/demo.out").find("frames in"), std::string::npos);
}

TEST(Program, HelpGoesToStandardOutput) {
    TestFolder folder;
    const ProgramRun run = RunDemo(folder, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: vantor-demo", 0), 0u);
    EXPECT_FALSE(Exists(folder.Path() + "/log.txt"));
}

class ProgramRefuses : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ProgramRefuses, WithUsageAndExitCodeTwoBeforeAnythingRuns) {
    TestFolder folder;
    const ProgramRun run = RunDemo(folder, GetParam());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: vantor-demo"), std::string::npos);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(Exists(folder.Path() + "/log.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramRefuses,
                         testing::Values(std::vector<std::string>{"--windowed"},
                                         std::vector<std::string>{"--frames", "many"},
                                         std::vector<std::string>{"--modes", "800x600"},
                                         std::vector<std::string>{"--headless", "--seconds"}));

// ---- On a real X server

std::string FindOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// An X server on a free display number, stopped when this goes.
class XServer {
  public:
    explicit XServer(const std::string& program) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(ready[1]);
            execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                  "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // The server writes its display number and a newline once it accepts clients. The
        // pipe stays open while the server runs: a closed one would end it.
        ready_ = ready[0];
        std::string number;
        char c = 0;
        pollfd wait = {ready_, POLLIN, 0};
        while (poll(&wait, 1, 30000) == 1 && read(ready_, &c, 1) == 1 && c != '\n') number += c;
        if (c == '\n' && !number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (ready_ >= 0) close(ready_);
    }
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    int ready_ = -1;
    std::string display_;
};

TEST(ProgramOnADisplay, ReleasingEscapeInTheWindowEndsTheRun) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string xdotool = FindOnPath("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb (tools/install-deps)";
    XServer server(xvfb);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";

    TestFolder folder;
    // Under the leak checker, leaks of the display libraries (loaded and unloaded again
    // through SDL) cannot be told from ours; our code's leaks are checked by the headless runs.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::vector<std::string> environment = {
        "DISPLAY=" + server.Display(), "WAYLAND_DISPLAY",
        "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"};
    const Child demo = Start(VANTOR_DEMO_PATH, {}, folder.Path(), environment, "demo");
    // Waits for the shown window of the class, gives it the keyboard, presses and releases
    // Escape, and prints its title.
    const Child keys =
        Start(xdotool,
              {"search", "--sync", "--onlyvisible", "--class", "^Corvane 4$", "windowfocus",
               "--sync", "%1", "key", "--delay", "50", "Escape", "getwindowname", "%1"},
              folder.Path(), environment, "xdotool");
    const int keysExit = Wait(keys, 60s);
    const int demoExit = Wait(demo, 60s);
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
