// The run log, "log.txt" in the current folder: emptied when the run starts, then one line
// appended per message, the file opened and closed for each.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/demo.h"

namespace {

const char* const kLogFile = "log.txt";

// A log that cannot be written never changes the run; it is said once, on stderr.
void ReportUnwritableLog() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "%s could not be written: %s\n", kLogFile, std::strerror(errno));
}

}  // namespace

void Demo::StartLog() {
    loggingEnabled = true;
    FILE* file = std::fopen(kLogFile, "wb");
    if (!file) {
        ReportUnwritableLog();
        return;
    }
    std::fclose(file);
}

void Demo::Log(const char* format, ...) {
    if (!loggingEnabled) return;
    FILE* file = std::fopen(kLogFile, "a+");
    if (!file) {
        ReportUnwritableLog();
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}
