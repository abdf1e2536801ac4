// The registry stand-in: the registry-file parser (tables of files and what they yield),
// the three registry calls over a real file, and where the file is looked for.
#include "system/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Bytes = std::vector<uint8_t>;

// Builds the data a REG_SZ value is expected to hold: the string's bytes plus one terminating zero
// byte, so Text("d") gives {'d', 0}.
Bytes Text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// One expectation about a parsed document. The key path goes to Document::Find as written, so it
// may use a different root spelling or case than the file does.
struct Want {
    const char* key;
    const char* value;
    std::optional<DWORD> type;  // nullopt: the value must not exist
    Bytes data;
};

// The exact warning lines are compared as a whole vector, in order. An extra, missing or reordered
// warning therefore fails the case, not just a missing one.
struct ParseCase {
    const char* name;
    std::string text;
    std::vector<Want> values;
    std::vector<int> warningLines;
};

// Warning callback for Parse and ParseFile. The context must point to a std::vector<int>, and only
// the line number is kept while the message is ignored.
void CollectLine(void* context, int line, const char*) {
    static_cast<std::vector<int>*>(context)->push_back(line);
}

const std::string kHead = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n";  // values start on line 3

TEST(RegistryParse, Files) {
    // A dword of 1 as stored: four bytes, least significant first.
    const Bytes one = {1, 0, 0, 0};
    const ParseCase kCases[] = {
        {"dword", kHead + "\"A\"=dword:00000001\n", {{"HKLM\\K", "A", REG_DWORD, one}}, {}},
        {"short dword, upper-case prefix, spaces, comment",
         kHead + "\"A\" = DWORD:1 ; keep portable\n",
         {{"HKLM\\K", "a", REG_DWORD, one}},
         {}},
        {"version 5 header with CRLF",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"A\"=dword:"
         "ffffffff\r\n",
         {{"HKEY_LOCAL_MACHINE\\K", "A", REG_DWORD, {0xff, 0xff, 0xff, 0xff}}},
         {}},
        {"hex over three lines",
         kHead + "\"Bin\"=hex:01,02,\\\n  03,04,\\\n  05\n\"After\"=dword:1\n",
         {{"HKLM\\K", "Bin", REG_BINARY, {1, 2, 3, 4, 5}}, {"HKLM\\K", "After", REG_DWORD, one}},
         {}},
        {"typed hex",
         kHead + "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n\"E\"=hex:\n",
         {{"HKLM\\K", "Q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}}, {"HKLM\\K", "E", REG_BINARY, {}}},
         {}},
        {"text with escapes and the default value",
         kHead + "\"Path\"=\"C:\\\\dir \\\"x\\\"\"\n@=\"d\"\n",
         {{"HKLM\\K", "Path", REG_SZ, Text("C:\\dir \"x\"")}, {"HKLM\\K", "", REG_SZ, Text("d")}},
         {}},
        {"comments and blank lines",
         "; exported\nREGEDIT4\n\n; about K\n[HKLM\\K]\n\n\"A\"=dword:1\n",
         {{"HKEY_LOCAL_MACHINE\\k", "A", REG_DWORD, one}},
         {}},
        {"a later value replaces an earlier one of any case",
         kHead + "\"A\"=dword:1\n\"a\"=hex:02\n",
         {{"HKLM\\K", "A", REG_BINARY, {2}}},
         {}},
        {"value deleted",
         kHead + "\"A\"=dword:1\n\"A\"=-\n",
         {{"HKLM\\K", "A", std::nullopt, {}}},
         {}},
        {"key deleted with its sub-keys, not its siblings",
         "REGEDIT4\n[HKLM\\X]\n\"A\"=dword:1\n[HKLM\\X\\Y]\n\"B\"=dword:1\n[HKLM\\X 2]\n\"C\"="
         "dword:1\n[-HKEY_LOCAL_MACHINE\\x]\n",
         {{"HKLM\\X", "A", std::nullopt, {}},
          {"HKLM\\X\\Y", "B", std::nullopt, {}},
          {"HKLM\\X 2", "C", REG_DWORD, one}},
         {}},
        {"doubled and trailing backslashes in a key",
         "REGEDIT4\n[HKLM\\\\A\\\\\\B\\]\n\"V\"=dword:1\n",
         {{"HKLM\\A\\B", "V", REG_DWORD, one}},
         {}},
        {"no header: warned, then read",
         "[HKLM\\K]\n\"A\"=dword:1\n",
         {{"HKLM\\K", "A", REG_DWORD, one}},
         {1}},
        {"not a header: skipped",
         "hello\n[HKLM\\K]\n\"A\"=dword:1\n",
         {{"HKLM\\K", "A", REG_DWORD, one}},
         {1}},
        {"value before any key", "REGEDIT4\n\"A\"=dword:1\n[HKLM\\K]\n", {}, {2}},
        // A continuation that joins into nothing is a blank line, wherever it ends.
        {"lone backslashes before a blank line",
         kHead + "\\\n \\ \n\n\"A\"=dword:1\n",
         {{"HKLM\\K", "A", REG_DWORD, one}},
         {}},
        {"a lone backslash on the last line", kHead + "\\\n", {}, {}},
        {"a lone backslash without a final newline", kHead + "\\", {}, {}},
        {"a continuation into a comment", kHead + "\\\n; note\n", {}, {}},
        {"hex continued to the last line",
         kHead + "\"A\"=hex:01,\\\n",
         {{"HKLM\\K", "A", REG_BINARY, {1}}},
         {}},
        {"hex continued to the end of a file without a final newline",
         kHead + "\"A\"=hex:01,\\",
         {{"HKLM\\K", "A", REG_BINARY, {1}}},
         {}},
        {"malformed lines are skipped, the rest counts",
         kHead + "\"A\"=dword:123456789\n"   // 3: nine digits
                 "\"B\"=dword:xyz\n"         // 4
                 "\"C\"=hex:1,2,zz\n"        // 5
                 "\"D\"=hex(4:01\n"          // 6
                 "\"E\" dword:1\n"           // 7: no '='
                 "\"F=dword:1\n"             // 8: unterminated name
                 "\"G\"=\"unterminated\n"    // 9
                 "\"H\"=\"x\" trailing\n"    // 10
                 "\"I\"=dword:00000007\n"    // 11: fine
                 "[HKEY_NOWHERE\\K]\n"       // 12: unknown root
                 "\"J\"=dword:1\n"           // 13: under the bad key, not warned again
                 "plain words\n"             // 14: still malformed
                 "[HKEY_LOCAL_MACHINE\\K\n"  // 15: no ']'
                 "[HKLM\\K]\n"               // 16
                 "\"L\"=hex:100\n"           // 17
                 "\"M\"=unknown:1\n"         // 18
                 "\"N\"=dword:1\0\n"s        // 19: a NUL byte
                 "\"O\"=-5\n",               // 20
         {{"HKLM\\K", "I", REG_DWORD, {7, 0, 0, 0}},
          {"HKLM\\K", "A", std::nullopt, {}},
          {"HKLM\\K", "J", std::nullopt, {}},
          {"HKLM\\K", "N", std::nullopt, {}}},
         {3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 17, 18, 19, 20}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> lines;
        // Parse takes the text as it is; the encoding cases below go through ParseFile with raw
        // file bytes instead.
        const registry::Document doc = registry::Parse(c.text, CollectLine, &lines);
        EXPECT_EQ(lines, c.warningLines);
        for (const Want& w : c.values) {
            SCOPED_TRACE(std::string(w.key) + " " + w.value);
            const registry::Key* key = doc.Find(w.key);
            // A missing key and a missing value both give a null value here, so a nullopt
            // expectation also passes when the whole key was deleted.
            const registry::Value* value = key != nullptr ? key->Find(w.value) : nullptr;
            if (!w.type) {
                EXPECT_EQ(value, nullptr);
                continue;
            }
            // ASSERT returns from the whole test body, so once a value is missing no later case is
            // checked.
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->type, *w.type);
            EXPECT_EQ(value->data, w.data);
        }
    }
}

TEST(RegistryParse, EncodingsOfTheFile) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\K]\r\n\"A\"=dword:1\r\n";
    // Both UTF-16 forms are made by adding a zero byte after (LE) or before (BE) each byte, which
    // is only right because the text is ASCII. Each starts with its byte-order mark.
    std::string utf16le = "\xff\xfe", utf16be = "\xfe\xff";
    for (char ch : text) {
        utf16le += ch;
        utf16le += '\0';
        utf16be += '\0';
        utf16be += ch;
    }
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {{"UTF-8 with byte-order mark", "\xef\xbb\xbf" + text},
                  {"UTF-16LE", utf16le},
                  {"UTF-16BE", utf16be}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> lines;
        const registry::Document doc = registry::ParseFile(c.bytes, CollectLine, &lines);
        // A byte-order mark or a wide encoding must not show up as malformed lines.
        EXPECT_TRUE(lines.empty());
        // The file says HKLM but the lookup uses the long root name, so the short form must have
        // been expanded.
        const registry::Key* key = doc.Find("HKEY_LOCAL_MACHINE\\K");
        ASSERT_NE(key, nullptr);
        EXPECT_NE(key->Find("A"), nullptr);
    }
}

// The canonical form lower-cases every part and expands HKLM. An unknown root, an empty path or a
// path without a root all give "", which stands for no valid path.
TEST(RegistryParse, KeyPaths) {
    EXPECT_EQ(registry::CanonicalKeyPath("HKLM\\Software\\Microsoft"),
              "hkey_local_machine\\software\\microsoft");
    EXPECT_EQ(registry::CanonicalKeyPath("hkey_current_user"), "hkey_current_user");
    EXPECT_EQ(registry::CanonicalKeyPath("HKEY_NOWHERE\\A"), "");
    EXPECT_EQ(registry::CanonicalKeyPath(""), "");
    EXPECT_EQ(registry::CanonicalKeyPath("Software\\Microsoft"), "");
}

// ---- The registry calls over a file ----------------------------------------------------

std::vector<std::string> g_warnings;
// Keeps each formatted warning in g_warnings. The fixture clears the vector in SetUp, so each test
// sees only its own warnings.
void CollectWarning(const char* line) { g_warnings.push_back(line); }

// Points the registry calls at a temporary path that carries the process id, so concurrently
// running test binaries do not share a file. Nothing is created until Write. TearDown resets the
// file and sink to nullptr and removes the file, so a later test does not read this one's file.
class RegistryFile : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "vantor_registry_" + std::to_string(getpid()) + ".reg";
        registry::UseFileForTest(path_.c_str());
        registry::SetWarningSink(CollectWarning);
        g_warnings.clear();
    }
    void TearDown() override {
        registry::UseFileForTest(nullptr);
        registry::SetWarningSink(nullptr);
        std::remove(path_.c_str());
    }
    // Overwrites the whole file in binary mode, so CRLF and other bytes reach the parser
    // unchanged. The temporary stream closes at the end of the statement, so the file is complete
    // before the next registry call reads it.
    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string path_;
};

TEST_F(RegistryFile, NoFileMeansNoKeys) {
    // Starts as a non-null value so the test can see that a failed open writes nullptr into it.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_TRUE(g_warnings.empty());
    const registry::FileStatus status = registry::LastFileStatus();
    // A missing file gives no warning, but the status still records that nothing was found and
    // which path was looked at.
    EXPECT_EQ(status.state, registry::FileState::kNoFile);
    EXPECT_EQ(status.path, path_);
}

TEST_F(RegistryFile, OpenQueryClose) {
    Write(
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Direct3D]\n"
        "\"DisableMathSIMD\"=dword:00000001\n\"Name\"=\"abc\"\n@=hex:07\n");
    HKEY software = nullptr, d3d = nullptr;
    // A key exists when it or a key below it is in the file.
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE", &software), ERROR_SUCCESS);
    // Opens relative to an already open key. The path's case differs from the file's and still
    // matches.
    ASSERT_EQ(RegOpenKeyA(software, "microsoft\\direct3d", &d3d), ERROR_SUCCESS);
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyA(software, "Other", &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &missing), ERROR_FILE_NOT_FOUND);
    // A null out-pointer is rejected before any lookup.
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software", nullptr), ERROR_INVALID_PARAMETER);

    // With null data and a zero size, the query reports only the type and the size needed.
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(d3d, "disablemathsimd", nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);

    BYTE data[8] = {};
    // Two bytes cannot hold "abc" and its terminator. The call reports ERROR_MORE_DATA, sets size
    // to the 4 bytes needed and leaves data untouched, so data[0] stays 0.
    size = 2;
    EXPECT_EQ(RegQueryValueExA(d3d, "Name", nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);  // "abc" and its terminator
    EXPECT_EQ(data[0], 0);
    size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(d3d, "Name", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "abc");
    size = sizeof data;
    // A null value name reads the default value, written "@" in the file.
    EXPECT_EQ(RegQueryValueExA(d3d, nullptr, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 1u);

    // A non-null reserved pointer is rejected even though it points to zero.
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExA(d3d, "Name", &reserved, &type, data, &size),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(d3d, "Name", nullptr, &type, data, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(d3d, "Absent", nullptr, &type, data, &size), ERROR_FILE_NOT_FOUND);
    // A predefined root is not a handle to a value-holding key here; only handles returned by
    // RegOpenKeyA can be queried.
    EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "A", nullptr, &type, data, &size),
              ERROR_INVALID_HANDLE);

    EXPECT_EQ(RegCloseKey(d3d), ERROR_SUCCESS);
    // A handle is valid only once: the second close and any query after the first close report
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(d3d), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(d3d, "Name", nullptr, &type, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(software), ERROR_SUCCESS);
    // Closing a predefined root succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryFile, EachOpenReadsTheFileAgain) {
    Write("REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n");
    HKEY first = nullptr, second = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "K", &first), ERROR_SUCCESS);
    // Rewritten between the two opens, so the second open must read the file again rather than
    // reuse the first reading.
    Write("REGEDIT4\n[HKLM\\K]\n\"A\"=dword:2\n");
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "K", &second), ERROR_SUCCESS);
    // A dword is stored least significant byte first, so its first byte alone tells 1 from 2.
    BYTE a[4], b[4];
    DWORD sa = 4, sb = 4;
    ASSERT_EQ(RegQueryValueExA(first, "A", nullptr, nullptr, a, &sa), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueExA(second, "A", nullptr, nullptr, b, &sb), ERROR_SUCCESS);
    EXPECT_EQ(a[0], 1);  // an open key keeps what it saw when it was opened
    EXPECT_EQ(b[0], 2);
    RegCloseKey(first);
    RegCloseKey(second);
}

TEST_F(RegistryFile, WarningsNameFileAndLine) {
    Write("REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\nnonsense\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "K", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(g_warnings.size(), 1u);
    // rfind with position 0 only matches at the start, so this checks the prefix that names the
    // file path and the 1-based line.
    EXPECT_EQ(g_warnings[0].rfind("vantor: registry file " + path_ + ", line 4: ", 0), 0u)
        << g_warnings[0];
}

TEST_F(RegistryFile, AFloodOfBadLinesIsCut) {
    std::string text = "REGEDIT4\n[HKLM\\K]\n";
    // Thirty bad lines give 20 warnings of their own plus one summary naming the other 10, 21 in
    // all. The value after them must still be read.
    for (int i = 0; i < 30; ++i) text += "bad\n";
    Write(text + "\"A\"=dword:1\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "K", &key), ERROR_SUCCESS);
    DWORD size = 0;
    // Null type and data with a size pointer is enough to test that the value exists.
    EXPECT_EQ(RegQueryValueExA(key, "A", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(g_warnings.size(), 21u);
    EXPECT_NE(g_warnings.back().find("10 more malformed lines"), std::string::npos);
}

TEST_F(RegistryFile, ADirectoryIsNoFile) {
    ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "K", &key), ERROR_FILE_NOT_FOUND);
    // The directory is removed before Write, so the same path can hold the file that follows.
    rmdir(path_.c_str());
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_NE(g_warnings[0].find("not a regular file"), std::string::npos);
    const registry::FileStatus status = registry::LastFileStatus();
    EXPECT_EQ(status.state, registry::FileState::kNotRead);
    EXPECT_EQ(status.problem, "not a regular file");

    // The next reading replaces the status.
    Write("REGEDIT4\n");
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "K", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry::LastFileStatus().state, registry::FileState::kRead);
    EXPECT_EQ(registry::LastFileStatus().problem, "");
}

// ---- Where the file is looked for ------------------------------------------------------

TEST(RegistryLocation, FromTheEnvironment) {
    // The test changes process-wide variables, so it saves them here and restores them at the end.
    // Only EXPECTs are used in the loop, so a failing case cannot skip the restore.
    const char* kVars[] = {"VANTOR_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(kVars[i])) saved[i] = v;

    const struct {
        const char* vars[3];  // null: unset
        const char* path;
        const char* source;
    } kCases[] = {
        {{"/etc/x.reg", "/cfg", "/home/u"}, "/etc/x.reg", "VANTOR_REGISTRY"},
        {{"", "/cfg", "/home/u"}, "/cfg/vantor/registry.reg", "XDG_CONFIG_HOME"},
        {{nullptr, "relative", "/home/u"}, "/home/u/.config/vantor/registry.reg", "HOME"},
        {{nullptr, nullptr, "/home/u"}, "/home/u/.config/vantor/registry.reg", "HOME"},
        {{nullptr, nullptr, nullptr}, "", "HOME"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        for (int i = 0; i < 3; ++i) {
            if (c.vars[i] != nullptr)
                setenv(kVars[i], c.vars[i], 1);
            else
                unsetenv(kVars[i]);
        }
        const registry::Location where = registry::FileLocation();
        EXPECT_EQ(where.path, c.path);
        EXPECT_STREQ(where.source, c.source);
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(kVars[i], saved[i]->c_str(), 1);
        else
            unsetenv(kVars[i]);
    }
}

}  // namespace
