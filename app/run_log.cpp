// The run log, "log.txt" in the current folder: emptied when the run starts, then one line
// appended per message, the file opened and closed for each.
#include "app/run_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/demo.h"

namespace {

const char* const kLogFile = "log.txt";

// Whether this run's log has been started and has lost nothing since; a failure is said
// once per run.
bool g_started = false;
bool g_failed = false;

// A log that cannot be written never changes the run; it is said once, on stderr.
void ReportUnwritableLog(int error) {
    if (g_failed) return;
    g_failed = true;
    std::fprintf(stderr, "%s could not be written: %s\n", kLogFile, std::strerror(error));
}

}  // namespace

bool RunLogWritten() { return g_started && !g_failed; }

void Demo::StartLog() {
    loggingEnabled = true;
    g_started = true;
    g_failed = false;
    FILE* file = std::fopen(kLogFile, "wb");
    if (!file) {
        ReportUnwritableLog(errno);
        return;
    }
    if (std::fclose(file) != 0) ReportUnwritableLog(errno);
}

void Demo::Log(const char* format, ...) {
    if (!loggingEnabled) return;
    FILE* file = std::fopen(kLogFile, "a+");
    if (!file) {
        ReportUnwritableLog(errno);
        return;
    }
    // The line is buffered: a full disk usually shows only when the close flushes it. The
    // first failure's reason is the one said.
    bool failed = false;
    int error = 0;
    auto check = [&](bool ok) {
        if (ok || failed) return;
        failed = true;
        error = errno != 0 ? errno : EIO;
    };
    va_list arguments;
    va_start(arguments, format);
    check(std::vfprintf(file, format, arguments) >= 0);
    va_end(arguments);
    check(std::fputc('\n', file) != EOF);
    check(std::fclose(file) == 0);
    if (failed) ReportUnwritableLog(error);
}
