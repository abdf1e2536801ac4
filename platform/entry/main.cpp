// The process entry: reads the platform's options, sets the platform up, runs the
// application's WinMain and says where its outputs went.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/entry/session.h"
#include "platform/window.h"

namespace {

std::string CurrentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

std::string Absolute(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : CurrentFolder() + "/" + path;
}

std::string Until(const platform::SessionStart& start) {
    std::string until;
    if (start.limits.seconds >= 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%g s have passed", start.limits.seconds);
        until = text;
    }
    if (start.limits.frames >= 0) {
        if (!until.empty()) until += " or ";
        until += std::to_string(start.limits.frames) + " frames have been presented";
    }
    return until.empty() ? "Escape is released" : until;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = argc > 0 ? argv[0] : "vantor-demo";
    program = program.substr(program.find_last_of('/') + 1);

    platform::Options options;
    std::string error;
    if (!platform::ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(),
                     platform::Usage(program).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(platform::Usage(program).c_str(), stdout);
        return 0;
    }

    const std::string logPath = Absolute("log.txt");
    const platform::SessionStart start = platform::StartSession(options);
    std::string where = start.backend == "sdl" ? "in a window on the display" : "headless";
    if (!start.noDisplayReason.empty())
        where += " (no display could be opened: " + start.noDisplayReason + ")";
    std::printf("%s: running the demonstration %s until %s; log: %s\n", program.c_str(),
                where.c_str(), Until(start).c_str(), logPath.c_str());
    std::fflush(stdout);

    char commandLine[] = "";  // the options are the platform's, not the application's
    const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);

    const platform::SessionEnd end = platform::EndSession();
    const double fps = end.seconds > 0 ? double(end.frames) / end.seconds : 0.0;
    struct stat logStat {};
    const bool logWritten = stat(logPath.c_str(), &logStat) == 0 && S_ISREG(logStat.st_mode);
    std::string picture = "none";
    if (end.captured)
        picture = Absolute(end.capturePath);
    else if (!end.capturePath.empty())
        picture = "not written (" + end.captureError + ")";
    std::printf("%s: %llu frames in %.2f s, %.1f fps on average; log: %s; picture: %s\n",
                program.c_str(), static_cast<unsigned long long>(end.frames), end.seconds, fps,
                logWritten ? logPath.c_str() : "not written", picture.c_str());
    return exitCode;
}
