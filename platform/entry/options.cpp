// Command-line options.
#include "platform/entry/options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "math/vantor_math.h"

namespace platform {
namespace {

// A whole decimal number of digits only, at most max.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* value) {
    // Rejects anything over 20 characters, the digit count of the largest 64-bit value, so even
    // leading zeros beyond that fail; signs, spaces and an empty string fail too.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tests v * 10 + digit <= max without computing the product, so the check itself cannot
        // overflow: with max 65535 and v 6553, digit 5 passes because (65535 - 5) / 10 is 6553,
        // and digit 6 fails because (65535 - 6) / 10 is 6552.
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

bool ParseSeconds(const std::string& text, double* seconds) {
    // Only digits and dots get through, so strtod never sees a sign, exponent, hex prefix, "inf",
    // "nan" or leading space; "." or "1.2.3" still fail below because strtod stops before the end.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // errno catches a value too large for a double, such as several hundred digits, and *end
    // catches text strtod did not consume.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *seconds = v;
    return true;
}

}  // namespace

// Collects into a local list and assigns *modes only on success, so a failure leaves the caller's
// list as it was; empty text skips the loop and yields an empty list.
bool ParseModes(const std::string& text, std::vector<DisplayMode>* modes) {
    std::vector<DisplayMode> parsed;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        const size_t x = item.find('x');
        const size_t colon = item.find(':');
        uint64_t width = 0, height = 0, format = 0;
        // The first 'x' must come before the first ':', so "22:1024x768" fails, and
        // "1024x768x2:22" fails because its height part holds a non-digit; an empty item from a
        // leading or doubled comma fails here as well.
        if (x == std::string::npos || colon == std::string::npos || colon < x ||
            !ParseUnsigned(item.substr(0, x), 65535, &width) ||
            !ParseUnsigned(item.substr(x + 1, colon - x - 1), 65535, &height) ||
            !ParseUnsigned(item.substr(colon + 1), 0xFFFFFFFFu, &format) || width == 0 ||
            height == 0)
            return false;
        // The third field is fixed at 60 for every parsed mode, as in the headless backend's own
        // mode list.
        parsed.push_back(DisplayMode{uint32_t(width), uint32_t(height), 60, uint32_t(format)});
        start = comma + 1;
        // "1024x768:22," would otherwise end the loop after its last item and succeed.
        if (comma + 1 == text.size()) return false;  // a trailing comma
    }
    *modes = std::move(parsed);
    return true;
}

bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
    // Everything is parsed into a local copy and given to *options only when every argument is
    // valid; for a repeated option the last one wins.
    Options parsed;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = name.find('=');
        // Only arguments starting with "--" are split at '=', so "--help=" counts as a value given
        // (and is rejected) while "-x=1" stays whole and is reported as unknown.
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        const bool takesValue = name == "--seconds" || name == "--frames" || name == "--clock-ms" ||
                                name == "--capture" || name == "--modes";
        if (!takesValue && (name == "--help" || name == "--headless" || name == "--version")) {
            if (hasValue) {
                *error = "option " + name + " takes no value";
                return false;
            }
            if (name == "--help")
                parsed.help = true;
            else if (name == "--version")
                parsed.version = true;
            else
                parsed.headless = true;
            continue;
        }
        // Anything else, including a lone word or a single-dash option, is unknown.
        if (!takesValue) {
            *error = "unknown option '" + std::string(argv[i]) + "'";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                *error = "option " + name + " needs a value";
                return false;
            }
            // "--capture --headless" forgot the file name; "--capture=-x.png" names one.
            const std::string next = argv[i + 1];
            // A lone "-" is longer than nothing but not than one character, so it is taken as a
            // value; an empty next argument is taken too.
            if (next.size() > 1 && next[0] == '-') {
                *error = "option " + name + " needs a value, not the option '" + next + "'";
                return false;
            }
            value = argv[++i];
        }
        uint64_t number = 0;
        bool valid = true;
        if (name == "--seconds") {
            valid = ParseSeconds(value, &parsed.seconds);
        } else if (name == "--frames") {
            // The bound of INT64_MAX keeps the cast to int64_t non-negative, so a parsed count
            // never reads as "not given".
            valid = ParseUnsigned(value, uint64_t(INT64_MAX), &number);
            parsed.frames = int64_t(number);
        } else if (name == "--clock-ms") {
            valid = ParseUnsigned(value, 0xFFFFFFFFu, &number);
            // A later --clock-ms overrides the value but fixedClock stays set.
            parsed.fixedClock = true;
            parsed.clockMs = uint32_t(number);
        } else if (name == "--capture") {
            // Only "--capture=" can give an empty value here; it is rejected because empty means
            // no capture.
            valid = !value.empty();
            parsed.capture = value;
        } else {
            // An empty list is valid and still sets modesGiven, so the adapter then reports no
            // modes at all.
            valid = ParseModes(value, &parsed.modes);
            parsed.modesGiven = true;
        }
        if (!valid) {
            *error = "malformed value '" + value + "' for " + name;
            return false;
        }
    }
    *options = std::move(parsed);
    return true;
}

namespace {

// The path from the root, its existing folders resolved and the rest normalised; empty when
// the current folder cannot be read.
std::filesystem::path Resolved(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return {};
    // weakly_canonical resolves the part of the path that exists (symbolic links, ".", "..") and
    // only normalises the rest, so a file yet to be written still resolves.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? std::filesystem::path() : resolved;
}

}  // namespace

bool SameFile(const std::string& path, const std::string& other) {
    const std::filesystem::path a = Resolved(path);
    // "out/../shot.png" and "shot.png" compare equal here whether or not they exist; an empty
    // first result skips straight to the stat test.
    if (!a.empty() && a == Resolved(other)) return true;
    struct stat statA {
    }, statB{};
    // Two names for one existing file, such as hard links, share device and inode; if either stat
    // fails the answer is false.
    return stat(path.c_str(), &statA) == 0 && stat(other.c_str(), &statB) == 0 &&
           statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

std::string Usage(const std::string& program) {
    return "usage: " + program +
           " [options]\n"
           "Runs the spinning-glyphs demonstration; its log goes to log.txt in the current "
           "folder.\n"
           "  --headless       no window, even where a display exists\n"
           "  --seconds S      release Escape after S seconds (headless default: 5)\n"
           "  --frames N       release Escape after N presented frames\n"
           "  --clock-ms T     the millisecond clock reads T on every call\n"
           "  --capture FILE   write the last presented frame to FILE as PNG\n"
           "                   (headless default: last-frame.png)\n"
           "  --modes LIST     the display modes the adapter reports, e.g.\n"
           "                   1024x768:22,800x600:23 (width x height : format number);\n"
           "                   an empty list means none\n"
           "  --version        the program's version\n"
           "  --help           this text\n";
}

std::string VersionText(const std::string& program) {
    // The three parts come from the math library's version macros, joined with dots.
    return program + " " + std::to_string(VANTOR_MATH_VERSION_MAJOR) + "." +
           std::to_string(VANTOR_MATH_VERSION_MINOR) + "." +
           std::to_string(VANTOR_MATH_VERSION_PATCH) + "\n";
}

}  // namespace platform
