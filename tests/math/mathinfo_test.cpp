// vantor-mathinfo as a user runs it: what it says about the registry file, for a file it read
// and for each way a file can fail to be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/child_process.h"

namespace {

using test_support::ReadAll;
using test_support::StartProgram;
using test_support::WaitProgram;

// Runs vantor-mathinfo once per case, with VANTOR_REGISTRY naming a path that the case prepares,
// and looks for the line the program prints right after that file's line.
TEST(MathInfo, SaysWhyTheRegistryFileWasNotRead) {
    // The process id keeps concurrent runs of the test binary from sharing one folder.
    const std::string folder = ::testing::TempDir() + "vantor_mathinfo_" + std::to_string(getpid());
    // Clears anything left over from an earlier run with the same id, so create_directory can
    // return true.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string file = folder + "/registry.reg";
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Direct3D]";
    const struct {
        const char* name;
        std::function<bool()> make;  // creates file; false: the case cannot run here
        std::string expected;        // the line after "  file <path> (from VANTOR_REGISTRY)"
    } kCases[] = {
        {"missing", [] { return true; }, "the file does not exist: no keys"},
        {"read, without the key",
         [&] {
             // The temporary stream is closed at the end of this statement, so the file is
             // complete before the program reads it.
             std::ofstream(file) << "REGEDIT4\n[HKLM\\Software\\Other]\n";
             return true;
         },
         "no key " + key + " in the file"},
        {"read, with the value",
         [&] {
             std::ofstream(file) << "REGEDIT4\n" << key << "\n\"DisableMathSIMD\"=dword:1\n";
             return true;
         },
         "\"DisableMathSIMD\" under " + key + " is REG_DWORD 1"},
        {"a directory", [&] { return mkdir(file.c_str(), 0700) == 0; },
         "the file was not read (not a regular file): no keys"},
        {"a FIFO", [&] { return mkfifo(file.c_str(), 0600) == 0; },
         "the file was not read (not a regular file): no keys"},
        {"too large",
         [&] {
             std::ofstream(file) << "REGEDIT4\n";
             // Grows the file to 16777217 bytes, one byte past the 16 MiB limit that the expected
             // message names.
             return truncate(file.c_str(), (16 << 20) + 1) == 0;
         },
         "the file was not read (larger than 16 MiB): no keys"},
        {"a loop of symbolic links", [&] { return symlink(file.c_str(), file.c_str()) == 0; },
         "the file was not read (cannot open: Too many levels of symbolic links): no keys"},
        {"unreadable",
         [&] {
             std::ofstream(file) << "REGEDIT4\n";
             // Permissions do not stop the superuser.
             return chmod(file.c_str(), 0) == 0 && geteuid() != 0;
         },
         "the file was not read (cannot open: Permission denied): no keys"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing at the path; remove_all also removes a directory, FIFO or
        // link left by the previous case.
        std::filesystem::remove_all(file);
        // A case that cannot be set up here, such as an unreadable file when running as the
        // superuser, prints a note and is skipped rather than failed.
        if (!c.make()) {
            std::printf("skipped: %s cannot be made here\n", c.name);
            continue;
        }
        const std::string base = folder + "/mathinfo";
        // The program's output goes to base + ".out" and its errors to base + ".err", which are
        // read below.
        const int code = WaitProgram(StartProgram(VANTOR_MATHINFO_PATH, {}, folder,
                                                  {"VANTOR_REGISTRY=" + file, "VANTOR_CPU"}, base));
        const std::string out = ReadAll(base + ".out");
        // On a nonzero exit, the program's stderr is shown as the reason.
        EXPECT_EQ(code, 0) << ReadAll(base + ".err");
        const std::string where = "  file " + file + " (from VANTOR_REGISTRY)\n";
        // Searching for the path line and the expected line together ties the message to the
        // registry file's entry.
        EXPECT_NE(out.find(where + "  " + c.expected + "\n"), std::string::npos) << out;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
