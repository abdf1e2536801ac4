// What reading the registry file costs in memory: the most bytes held at once while a file is
// parsed or read, counted by this binary's own operator new and delete, must not grow with
// its number of lines.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "system/registry.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_held{0};  // bytes allocated minus bytes freed since counting began
std::atomic<int64_t> g_peak{0};

// The most bytes from operator new held at once while f runs, beyond those held before.
template <typename F>
int64_t PeakBytesHeldBy(F&& f) {
    g_held = 0;
    g_peak = 0;
    g_counting = true;
    f();
    g_counting = false;
    return g_peak;
}

}  // namespace

// The replaceable allocation functions of the whole test binary; the array and nothrow
// forms and the sized delete reach these. Sizes are the allocator's own, so that a block
// counts the same when it is freed.
void* operator new(std::size_t size) {
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) std::abort();
    if (g_counting) {
        const int64_t held = g_held += static_cast<int64_t>(malloc_usable_size(p));
        int64_t peak = g_peak;
        while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
        }
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (g_counting && p != nullptr) g_held -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr size_t kLines = 1u << 20;
// What parsing may hold whatever the number of lines: a line's worth of buffers and a key.
constexpr int64_t kSmall = 64 << 10;

std::string Utf16le(const std::string& text) {
    std::string out = "\xff\xfe";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(RegistryMemory, ParsingDoesNotGrowWithTheLines) {
    const std::string kHead = "REGEDIT4\n[HKLM\\K]\n";
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"newlines", std::string(kLines, '\n')},
        {"CRLF line ends", kHead +
                               [] {
                                   std::string s;
                                   for (size_t i = 0; i < kLines / 2; ++i) s += "\r\n";
                                   return s;
                               }()},
        {"lone backslashes",
         [] {
             std::string s;
             for (size_t i = 0; i < kLines / 2; ++i) s += "\\\n";
             return s;
         }()},
        {"UTF-16 newlines", Utf16le(std::string(kLines / 2, '\n'))},
        {"one value set again and again",
         [&] {
             std::string s = kHead;
             while (s.size() < kLines) s += "\"A\"=dword:1\n";
             return s;
         }()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const int64_t bytes = PeakBytesHeldBy([&] {
            registry::ParseFile(
                c.bytes, [](void*, int, const char*) {}, nullptr);
        });
        EXPECT_LT(bytes, kSmall);
    }
}

// Opening a key reads the file: its bytes and a constant beyond them.
TEST(RegistryMemory, OpeningAKeyHoldsTheFileAndLittleMore) {
    const std::string path =
        ::testing::TempDir() + "vantor_registry_memory_" + std::to_string(getpid()) + ".reg";
    std::ofstream(path, std::ios::binary) << std::string(kLines, '\n');
    registry::UseFileForTest(path.c_str());
    registry::SetWarningSink([](const char*) {});
    HKEY key = nullptr;
    const int64_t bytes = PeakBytesHeldBy(
        [&] { EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "K", &key), ERROR_FILE_NOT_FOUND); });
    registry::UseFileForTest(nullptr);
    registry::SetWarningSink(nullptr);
    std::remove(path.c_str());
    EXPECT_LT(bytes, static_cast<int64_t>(kLines) + kSmall);
}

}  // namespace
