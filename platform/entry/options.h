// The platform's command-line options. The application never sees them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace platform {

struct Options {
    bool help = false;
    bool version = false;   // print the program's version and stop
    bool headless = false;  // no window even where a display exists
    double seconds = -1;    // release Escape after this many seconds; negative: not given
    int64_t frames = -1;    // release Escape after this many presented frames; negative: not given
    bool fixedClock = false;
    uint32_t clockMs = 0;     // with fixedClock: what timeGetTime returns
    std::string capture;      // PNG of the last presented frame; empty: not given
    bool modesGiven = false;  // the adapter reports modes instead of the display's
    std::vector<DisplayMode> modes;
};

// Reads argv[1] to argv[argc - 1]; false, with *error naming the first bad argument, on an
// unknown option, a missing value or a malformed one. "--name value" and "--name=value"; in
// the first form a value that starts with "-" is taken for a forgotten value, not a value.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

// Parses a mode list such as "1024x768:22,800x600:23" (width x height : device format
// number); the empty list is valid and means none.
bool ParseModes(const std::string& text, std::vector<DisplayMode>* modes);

// True when path and other name the same file: the same entry once their folders are resolved
// (".", "..", symbolic links), or, where both exist, the same file under two names. Neither
// needs to exist.
bool SameFile(const std::string& path, const std::string& other);

// The usage text, ending in a newline.
std::string Usage(const std::string& program);

// "<program> <major>.<minor>.<patch>" and a newline: the project's version, which is the math
// library's.
std::string VersionText(const std::string& program);

}  // namespace platform
