// The real vantor-demo as a child process in a folder of its own, and its PNG pictures.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace scene_test {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // opaque ARGB rows, top row first
    uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads an 8-bit PNG as opaque ARGB; false when it is not one.
inline bool ReadPng(const std::string& path, Picture* picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian ARGB words
    picture->width = int(image.width);
    picture->height = int(image.height);
    picture->argb.assign(size_t(image.width) * image.height, 0);
    return png_image_finish_read(&image, nullptr, picture->argb.data(), 0, nullptr) != 0;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts program with args in folder, stdout and stderr going to name.out and name.err
// there; environment entries "NAME=value" set a variable, "NAME" removes it.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder, const std::vector<std::string>& environment,
                          const std::string& name) {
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
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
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

}  // namespace scene_test
