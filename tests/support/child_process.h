// Programs as a user runs them, for the end-to-end tests and the benchmarks: a child process
// in a folder of its own with its output in files, a bounded wait for it, and an X server
// (Xvfb) to show windows on.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

inline std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces the child with program and args. A cross build's programs run under the
// emulator that runs the tests (VANTOR_TEST_EMULATOR, words separated by spaces), since the
// kernel here cannot start them by itself.
[[noreturn]] inline void ExecProgram(const std::string& program,
                                     const std::vector<std::string>& args) {
    std::vector<std::string> words;
#ifdef VANTOR_TEST_EMULATOR
    std::istringstream emulator(VANTOR_TEST_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
#endif
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Starts program with args in folder, stdout and stderr going to name.out and name.err
// there; environment entries "NAME=value" set a variable, "NAME" removes it. adjust() runs in
// the child once its outputs are open and just before the program starts: limits, signal
// dispositions or other descriptors for stdout and stderr.
template <typename Adjust>
pid_t StartProgramAdjusted(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder, const std::vector<std::string>& environment,
                           const std::string& name, const Adjust& adjust) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(folder.c_str()) != 0) _exit(127);
    dup2(open((name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open((name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    for (const std::string& change : environment) {
        const size_t equals = change.find('=');
        if (equals == std::string::npos)
            unsetenv(change.c_str());
        else
            setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
    }
    adjust();
    ExecProgram(program, args);
}

// As StartProgramAdjusted, with nothing to adjust.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder, const std::vector<std::string>& environment,
                          const std::string& name) {
    return StartProgramAdjusted(program, args, folder, environment, name, [] {});
}

// For StartProgramAdjusted: stdout and stderr become a pipe nobody reads any more, with
// SIGPIPE at its default (ending the process), whatever the test process set.
inline void CloseOutputs() {
    int ends[2];
    if (pipe(ends) != 0) _exit(127);
    close(ends[0]);
    dup2(ends[1], 1);
    dup2(ends[1], 2);
    close(ends[1]);
    signal(SIGPIPE, SIG_DFL);
}

// The exit code, or -1 when the child had to be killed after limit (a hang) or died of a
// signal.
inline int WaitProgram(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The full path of an executable on PATH; empty when there is none.
inline std::string FindOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// An X server of one screen (for example "1024x768x24") on a free display number, stopped
// when this goes. Display() is empty when it did not start.
class XServer {
  public:
    XServer(const std::string& program, const std::string& screen) {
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
                  screen.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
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
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    int ready_ = -1;
    std::string display_;
};

}  // namespace test_support
