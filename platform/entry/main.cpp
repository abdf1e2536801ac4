// The process entry: reads the platform's options, sets the platform up, runs the
// application's WinMain and says where its outputs went.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "app/run_log.h"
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

// "1 frame", "2 frames".
std::string Frames(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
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
        until += Frames(uint64_t(start.limits.frames)) +
                 (start.limits.frames == 1 ? " has" : " have") + " been presented";
    }
    return until.empty() ? "Escape is released" : until;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed stdout or stderr makes writes fail instead of ending the run: the run, its log
    // and its picture do not depend on anyone reading what it says.
    std::signal(SIGPIPE, SIG_IGN);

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
    if (options.version) {
        std::fputs(platform::VersionText(program).c_str(), stdout);
        return 0;
    }
    // The picture is written when the run has ended and would replace the run's log.
    if (!options.capture.empty() && platform::SameFile(options.capture, "log.txt")) {
        std::fprintf(stderr, "%s: --capture %s is the run log, log.txt; name another file\n%s",
                     program.c_str(), options.capture.c_str(), platform::Usage(program).c_str());
        return 2;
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
    int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);

    const platform::SessionEnd end = platform::EndSession();
    const double fps = end.seconds > 0 ? double(end.frames) / end.seconds : 0.0;
    std::string picture = "none";
    if (end.captured) {
        picture = Absolute(end.capturePath);
    } else if (!end.capturePath.empty()) {
        picture = "not written (" + end.captureError + ")";
        // A picture that was asked for, or one that could not be written, is said; the
        // default picture of a run that presented nothing is not missed.
        const bool asked = !options.capture.empty();
        if (asked || end.captureTried)
            std::fprintf(stderr, "%s: the picture %s could not be written: %s\n", program.c_str(),
                         end.capturePath.c_str(), end.captureError.c_str());
        // The user asked for a file and did not get it.
        if (asked && exitCode == 0) exitCode = 1;
    }
    std::printf("%s: %s in %.2f s, %.1f fps on average; log: %s; picture: %s\n", program.c_str(),
                Frames(end.frames).c_str(), end.seconds, fps,
                RunLogWritten() ? logPath.c_str() : "not written", picture.c_str());
    return exitCode;
}
