// The registry stand-in: a registry-export text file, parsed afresh on every RegOpenKeyA.
#include "platform/system/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// A registry file larger than this is not read at all (a settings file is a few lines).
constexpr size_t kMaxFileSize = 16u << 20;
// After this many warnings about one reading of the file, the rest are only counted, so
// that a binary file given by mistake does not flood the terminal.
constexpr int kMaxWarnings = 20;

// A root is named by its full or short name in any case and is given the fixed handle value listed
// here. CanonicalKeyPath always writes the full lowercase name, so "HKLM\Software" and
// "hkey_local_machine\software" name one key.
constexpr struct {
    const char* name;
    const char* shortName;
    uintptr_t handle;
} kRoots[] = {
    {"hkey_classes_root", "hkcr", 0x80000000u},   {"hkey_current_user", "hkcu", 0x80000001u},
    {"hkey_local_machine", "hklm", 0x80000002u},  {"hkey_users", "hku", 0x80000003u},
    {"hkey_current_config", "hkcc", 0x80000005u},
};

// Only ASCII letters are lowered. Bytes of UTF-8 sequences pass unchanged, so names that differ
// only in the case of non-ASCII letters stay distinct.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

// '\n' is missing because lines are already split on it; '\r' here strips the carriage return from
// lines of a CRLF file.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits, nothing else.
bool ParseHex32(std::string_view s, uint32_t* out) {
    // Empty input or more than 8 digits fails, so the value never overflows 32 bits. Prefixes such
    // as "0x" and signs are rejected because HexDigit gives -1 for them.
    if (s.empty() || s.size() > 8) return false;
    uint32_t v = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *out = v;
    return true;
}

// What may follow a complete value: nothing, or a comment.
bool IsLineEnd(std::string_view rest) {
    // After a closing quote, ` ; note` passes while ` x` does not.
    rest = Trim(rest);
    return rest.empty() || rest.front() == ';';
}

// The byte count grows with the code point: 1 below 0x80, 2 below 0x800, 3 below 0x10000, else 4.
// For example, U+00E9 becomes 0xC3 0xA9. Code points come only from DecodeText, so they are at
// most 0x10FFFF.
void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xc0 | cp >> 6));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xe0 | cp >> 12));
        out->push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3f)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out->push_back(static_cast<char>(0xf0 | cp >> 18));
        out->push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3f)));
        out->push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3f)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

// Exports in the version-5 format are usually UTF-16 with a byte-order mark; they are
// turned into UTF-8 here (unpaired surrogates become U+FFFD, an odd last byte is dropped).
// A UTF-8 byte-order mark is dropped.
std::string DecodeText(std::string_view raw) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };
    // A UTF-8 mark is tested first; the rest is copied unchanged.
    if (raw.size() >= 3 && byte(0) == 0xef && byte(1) == 0xbb && byte(2) == 0xbf)
        return std::string(raw.substr(3));
    const bool little = raw.size() >= 2 && byte(0) == 0xff && byte(1) == 0xfe;
    const bool big = raw.size() >= 2 && byte(0) == 0xfe && byte(1) == 0xff;
    // Without a byte-order mark the bytes are taken as UTF-8 or ASCII text as they stand.
    if (!little && !big) return std::string(raw);
    std::string out;
    out.reserve(raw.size() / 2);
    const auto unit = [&](size_t i) -> uint32_t {
        return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
    };
    // Reading starts after the 2-byte mark, and the bound i + 1 < size leaves an odd last byte
    // unread.
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
        uint32_t cp = unit(i);
        // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. If the next unit is not a low surrogate, it is not
        // consumed and is decoded on its own on the next turn. A high surrogate in the last unit
        // fails the size test and becomes U+FFFD below.
        if (cp >= 0xd800 && cp < 0xdc00 && i + 3 < raw.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xdc00 && low < 0xe000) {
                cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            } else {
                cp = 0xfffd;
            }
        } else if (cp >= 0xd800 && cp < 0xe000) {
            cp = 0xfffd;
        }
        AppendUtf8(&out, cp);
    }
    return out;
}

// The trimmed line must match exactly, so the header's case matters.
bool IsHeader(std::string_view line) {
    return line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00";
}

// Run moves document_ out, so each Parser reads one text. ParseFile builds a new one for each
// call.
class Parser {
  public:
    Parser(registry::WarningFn warn, void* context) : warn_(warn), context_(context) {}

    // The split gives one more entry than there are newlines: "a\nb\n" gives "a", "b" and "", and
    // the empty entry is skipped as blank.
    registry::Document Run(std::string_view text) {
        std::vector<std::string_view> lines;
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        bool sawContent = false;
        // sawContent turns true at the first line that is neither blank nor a comment. Only that
        // line is checked for a header.
        for (size_t i = 0; i < lines.size(); ++i) {
            // The number is taken before any continuation lines are joined, so warnings name the
            // first line of a joined group.
            const int lineNumber = static_cast<int>(i) + 1;
            std::string_view trimmed = Trim(lines[i]);
            if (trimmed.empty() || trimmed.front() == ';') continue;
            // A value's hex list may go on over several lines, each but the last ending
            // in a backslash.
            std::string joined;
            // A section line never continues. Each continuation line is trimmed before it is
            // appended: `"v"=hex:01,\` then `  02` becomes `"v"=hex:01,02`. If the last line ends
            // in a backslash, the backslash stays, and ByteList rejects it.
            if (trimmed.front() != '[' && trimmed.back() == '\\') {
                joined.assign(trimmed);
                while (!joined.empty() && joined.back() == '\\' && i + 1 < lines.size()) {
                    joined.pop_back();
                    joined.append(Trim(lines[++i]));
                }
                trimmed = joined;
            }
            if (IsHeader(trimmed)) {
                sawContent = true;
                continue;  // also in the middle: files are often concatenated
            }
            // The line is applied before the header check. A bad first line gets only the
            // missing-header warning; its own error is not reported.
            const char* error = Line(trimmed);
            if (!sawContent) {
                sawContent = true;
                if (error != nullptr) {
                    Warn(lineNumber,
                         "expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"; "
                         "line skipped");
                    continue;
                }
                Warn(lineNumber,
                     "no \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\" header "
                     "before this line; reading on");
            }
            if (error != nullptr) Warn(lineNumber, (std::string(error) + "; line skipped").c_str());
        }
        return std::move(document_);
    }

  private:
    // With no callback, warnings are dropped.
    void Warn(int line, const char* message) {
        if (warn_ != nullptr) warn_(context_, line, message);
    }

    // Applies one logical line; returns what is wrong with it, or null.
    const char* Line(std::string_view line) {
        // Run never passes an empty line, so front() is valid.
        if (line.front() == '[') return Section(line);
        registry::Value value;
        bool remove = false;
        if (const char* error = ValueLine(line, &value, &remove)) return error;
        // This happens before any section, after a key-deletion section, or after a malformed
        // section header.
        if (current_.empty()) {
            // Values under a section that was itself malformed were warned about there.
            return badSection_ ? nullptr : "value outside any [key] section";
        }
        if (remove)
            Remove(value.name);
        else
            Set(std::move(value));
        return nullptr;
    }

    // These are reset first, so on every early return below, the values that follow are dropped
    // without more warnings.
    const char* Section(std::string_view line) {
        current_.clear();
        badSection_ = true;
        // The last ']' closes the name, so a key name may itself contain ']'. Only blanks or a
        // comment may follow it.
        const size_t close = line.rfind(']');
        if (close == std::string_view::npos || !IsLineEnd(line.substr(close + 1)))
            return "key name without a closing ']'";
        std::string_view path = line.substr(1, close - 1);
        // A leading '-' inside the brackets, as in "[-HKCU\Software\X]", deletes that key.
        const bool remove = !path.empty() && path.front() == '-';
        if (remove) path.remove_prefix(1);
        const std::string key = registry::CanonicalKeyPath(path);
        // CanonicalKeyPath returns empty only when the first component is not a known root.
        if (key.empty())
            return "key name does not start with a known root such as HKEY_LOCAL_MACHINE";
        badSection_ = false;
        if (remove) {
            // The key and everything below it. Sub-keys are found from key plus a backslash:
            // they need not follow the key directly (a sibling "key 2" sorts in between).
            auto& keys = document_.keys;
            keys.erase(key);
            const std::string below = key + "\\";
            // The keys are kept sorted, so all keys starting with key plus a backslash form one
            // run starting at lower_bound. Deleting "...\key" removes "...\key\sub" but keeps
            // "...\key 2".
            for (auto it = keys.lower_bound(below);
                 it != keys.end() && it->first.compare(0, below.size(), below) == 0;)
                it = keys.erase(it);
            return nullptr;  // values after a deletion have no key to go to
        }
        current_ = key;
        // operator[] creates the key if it is missing and keeps its existing values.
        document_.keys[key];  // the key exists even without values
        return nullptr;
    }

    // A quoted text with \\ and \" escapes; any other backslash is kept as written.
    static bool QuotedText(std::string_view* s, std::string* out) {
        // The first unescaped quote ends the text, and *s is advanced past it: "a\"b" yields a"b.
        // Without a closing quote it returns false, with out partly filled.
        if (s->empty() || s->front() != '"') return false;
        for (size_t i = 1; i < s->size(); ++i) {
            const char c = (*s)[i];
            if (c == '"') {
                s->remove_prefix(i + 1);
                return true;
            }
            if (c == '\\' && i + 1 < s->size() && ((*s)[i + 1] == '\\' || (*s)[i + 1] == '"')) {
                out->push_back((*s)[++i]);
            } else {
                out->push_back(c);
            }
        }
        return false;
    }

    // Comma-separated bytes of one or two hex digits; a trailing comma is allowed.
    static bool ByteList(std::string_view s, std::vector<uint8_t>* out) {
        // The first ';' ends the list, so a comment may follow the bytes.
        const size_t comment = s.find(';');
        if (comment != std::string_view::npos) s = s.substr(0, comment);
        s = Trim(s);
        // An empty list is valid and gives a zero-length value, as with "hex:" alone.
        if (s.empty()) return true;
        while (true) {
            const size_t comma = s.find(',');
            const std::string_view token = Trim(s.substr(0, comma));
            uint32_t v = 0;
            // Each byte has one or two digits: "1ff" fails, and so does "01,,02", because its
            // empty token fails ParseHex32.
            if (token.size() > 2 || !ParseHex32(token, &v)) return false;
            out->push_back(static_cast<uint8_t>(v));
            if (comma == std::string_view::npos) return true;
            s = Trim(s.substr(comma + 1));
            if (s.empty()) return true;
        }
    }

    // Reads a value line into value (remove: the line deletes the value); returns what is
    // wrong with it, or null.
    static const char* ValueLine(std::string_view line, registry::Value* out, bool* remove) {
        registry::Value& value = *out;
        // '@' names the default value, whose name stays empty.
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (!QuotedText(&line, &value.name)) {
            return "value name must be \"quoted\" or @";
        }
        line = Trim(line);
        if (line.empty() || line.front() != '=') return "expected '=' after the value name";
        line = Trim(line.substr(1));

        // `=-` alone deletes the value. "-x" falls through to the data error below.
        if (!line.empty() && line.front() == '-' && IsLineEnd(line.substr(1))) {
            *remove = true;
            return nullptr;
        }
        if (!line.empty() && line.front() == '"') {
            std::string text;
            if (!QuotedText(&line, &text)) return "text value without a closing quote";
            if (!IsLineEnd(line)) return "unexpected characters after the text value";
            // REG_SZ data is the text's UTF-8 bytes plus one terminating zero: "ab" gives 3 bytes.
            value.type = REG_SZ;
            value.data.assign(text.begin(), text.end());
            value.data.push_back(0);
        } else if (StartsWithNoCase(line, "dword:")) {
            line.remove_prefix(6);
            // find returns npos when there is no comment; min turns that into the line's length.
            const size_t end = std::min(line.find(';'), line.size());
            uint32_t v = 0;
            if (!ParseHex32(Trim(line.substr(0, end)), &v)) return "dword: needs 1 to 8 hex digits";
            value.type = REG_DWORD;
            // The bytes are stored low byte first: dword:00000102 gives 02 01 00 00.
            for (int b = 0; b < 4; ++b) value.data.push_back(static_cast<uint8_t>(v >> (8 * b)));
        } else if (StartsWithNoCase(line, "hex:")) {
            value.type = REG_BINARY;
            if (!ByteList(line.substr(4), &value.data)) return "hex: needs bytes like 01,ff";
        } else if (StartsWithNoCase(line, "hex(")) {
            // The first "):" ends the type number, which is read as hex: hex(7):00 gives type 7
            // and one byte.
            const size_t close = line.find("):");
            if (close == std::string_view::npos ||
                !ParseHex32(line.substr(4, close - 4), &value.type))
                return "hex(type): needs a hex type number";
            if (!ByteList(line.substr(close + 2), &value.data))
                return "hex(type): needs bytes like 01,ff";
        } else {
            return "value data must be \"text\", dword:, hex:, hex(type): or -";
        }
        return nullptr;
    }

    void Set(registry::Value value) {
        // The map key is the lowercased name, while the stored Value keeps the name as written. A
        // later line with the same name in any case replaces the earlier one.
        std::string name = LowerCopy(value.name);
        document_.keys[current_].values[std::move(name)] = std::move(value);
    }

    // Erasing a name that is not there does nothing.
    void Remove(std::string_view name) { document_.keys[current_].values.erase(LowerCopy(name)); }

    registry::WarningFn warn_;
    void* context_;
    registry::Document document_;
    std::string current_;      // canonical path of the section being read; empty: none
    bool badSection_ = false;  // the last section line was malformed
};

// ---- The file ------------------------------------------------------------------------

void StderrSink(const char* line) { std::fprintf(stderr, "%s\n", line); }

// The mutex guards these fields. open lists the handles RegOpenKeyA has returned and RegCloseKey
// has not yet freed. calls counts every call to those two and to RegQueryValueExA, including
// failed ones.
struct RegistryState {
    std::mutex mutex;
    bool useTestFile = false;
    std::string testFile;
    registry::SinkFn sink = nullptr;
    uint64_t calls = 0;
    std::vector<HKEY__*> open;
};
RegistryState& State() {
    static RegistryState state;
    return state;
}

// count also counts the warnings that are suppressed, so ReadFile can report how many went past
// kMaxWarnings.
struct WarningContext {
    const std::string* path;
    registry::SinkFn sink;
    int count = 0;
};

// With no sink set, lines go to standard error.
void EmitLine(registry::SinkFn sink, const std::string& text) {
    (sink != nullptr ? sink : StderrSink)(text.c_str());
}

void FileWarning(void* context, int line, const char* message) {
    auto* w = static_cast<WarningContext*>(context);
    // From the 21st warning on, only the count rises.
    if (++w->count > kMaxWarnings) return;
    EmitLine(w->sink, "vantor: registry file " + *w->path + ", line " + std::to_string(line) +
                          ": " + message);
}

// Reads and parses the file; a missing file is simply no keys, any other trouble is one
// warning and no keys.
registry::Document ReadFile(const std::string& path, registry::SinkFn sink) {
    // An empty path, as when no location variable is set, means no keys and no warning.
    if (path.empty()) return {};
    // O_NONBLOCK keeps open from waiting on a FIFO; fstat then rejects it as not a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file, or a path through a non-directory, is silent; other errors are reported
        // once.
        if (errno != ENOENT && errno != ENOTDIR)
            EmitLine(sink, "vantor: registry file " + path +
                               ": cannot open: " + std::strerror(errno) + "; no keys read");
        return {};
    }
    std::string raw;
    struct stat info;
    const char* problem = nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
        problem = "larger than 16 MiB";
    } else {
        raw.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        // EINTR is retried. End of file or any other error stops the loop, and what was read so
        // far is kept.
        while (got < raw.size()) {
            const ssize_t n = read(fd, raw.data() + got, raw.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        raw.resize(got);  // a file that shrank while being read: take what was there
    }
    // The descriptor is closed on every path after a successful open.
    close(fd);
    if (problem != nullptr) {
        EmitLine(sink, "vantor: registry file " + path + ": " + problem + "; no keys read");
        return {};
    }
    WarningContext context{&path, sink};
    registry::Document document = registry::ParseFile(raw, FileWarning, &context);
    // With 25 warnings, 20 are printed, followed by "5 more malformed lines skipped".
    if (context.count > kMaxWarnings)
        EmitLine(sink, "vantor: registry file " + path + ": " +
                           std::to_string(context.count - kMaxWarnings) +
                           " more malformed lines skipped");
    return document;
}

}  // namespace

// ---- Handles -------------------------------------------------------------------------

struct HKEY__ {
    std::string path;   // canonical
    registry::Key key;  // the values as read when the key was opened
};

namespace {

// Gives null for any handle that is not a root, including those RegOpenKeyA returns.
const char* RootName(HKEY key) {
    for (const auto& root : kRoots)
        if (reinterpret_cast<uintptr_t>(key) == root.handle) return root.name;
    return nullptr;
}

bool IsOpen(const RegistryState& state, HKEY key) {
    return std::find(state.open.begin(), state.open.end(), key) != state.open.end();
}

}  // namespace

// Each call reads and parses the file again. The new handle holds a copy of the key's values at
// that moment, so later changes to the file show only in later opens.
LONG RegOpenKeyA(HKEY key, const char* subKey, HKEY* result) {
    RegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.calls;
    // *result is null from here on, so every failure below leaves it null.
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string path;
    // Root handle values are tried first, then the open handles; any other value is rejected.
    if (const char* root = RootName(key)) {
        path = root;
    } else if (IsOpen(state, key)) {
        path = key->path;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    // A null or empty subKey, or one of only backslashes, leaves the path unchanged:
    // RegOpenKeyA(HKCU, "", &h) opens the root itself.
    const bool sameKey =
        subKey == nullptr || registry::CanonicalKeyPath(path + "\\" + subKey) == path;
    if (!sameKey) path = registry::CanonicalKeyPath(path + "\\" + subKey);

    const std::string file = state.useTestFile ? state.testFile : registry::FileLocation().path;
    registry::Document document = ReadFile(file, state.sink);
    // A root always exists; any other key must be in the file now.
    if (RootName(key) == nullptr || !sameKey) {
        // Exists is also true for a key implied by a deeper section, so "[HKCU\a\b]" makes HKCU\a
        // openable, with no values. Reopening an open non-root key with no subKey still requires
        // the key to be in the file now.
        if (!document.Exists(path)) return ERROR_FILE_NOT_FOUND;
    }
    // A root, or a key only implied by deeper sections, opens with an empty value set.
    auto* opened = new HKEY__{path, {}};
    if (const registry::Key* found = document.Find(path)) opened->key = *found;
    state.open.push_back(opened);
    *result = opened;
    return ERROR_SUCCESS;
}

// With data null, only the size and type are returned. If the buffer is too small, ERROR_MORE_DATA
// comes back with the size needed. Otherwise the bytes are copied and *dataSize becomes their
// count.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
    RegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.calls;
    // Roots are opened by RegOpenKeyA(root, nullptr, ...) first; only open keys are read.
    if (!IsOpen(state, key)) return ERROR_INVALID_HANDLE;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    // A null name reads the default (@) value, which is stored under the empty name.
    const registry::Value* value = key->key.Find(valueName != nullptr ? valueName : "");
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    if (type != nullptr) *type = value->type;
    const DWORD size = static_cast<DWORD>(value->data.size());
    if (data == nullptr) {
        if (dataSize != nullptr) *dataSize = size;
        return ERROR_SUCCESS;
    }
    // For REG_SZ "ab" (3 bytes) and *dataSize 2, *dataSize becomes 3 and data is not touched.
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (size != 0) std::memcpy(data, value->data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

// Closing a root does nothing and succeeds. A second close of the same handle finds it gone from
// open and returns ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key) {
    RegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.calls;
    if (RootName(key) != nullptr) return ERROR_SUCCESS;
    auto it = std::find(state.open.begin(), state.open.end(), key);
    if (it == state.open.end()) return ERROR_INVALID_HANDLE;
    state.open.erase(it);
    // The handle's memory is freed here, so the caller's pointer must not be used again.
    delete key;
    return ERROR_SUCCESS;
}

// ---- The parsed document and the file's location -------------------------------------

namespace registry {

// The name is lowered before lookup, as Set did when storing, so any case matches.
const Value* Key::Find(std::string_view name) const {
    auto it = values.find(LowerCopy(name));
    return it != values.end() ? &it->second : nullptr;
}

// The path is made canonical first, so any case, a short root name and extra backslashes all find
// the same key.
const Key* Document::Find(std::string_view path) const {
    const std::string canonical = CanonicalKeyPath(path);
    if (canonical.empty()) return nullptr;
    auto it = keys.find(canonical);
    return it != keys.end() ? &it->second : nullptr;
}

// Unlike Find, this is also true when the key has no section of its own but some key lies below
// it.
bool Document::Exists(std::string_view path) const {
    const std::string canonical = CanonicalKeyPath(path);
    if (canonical.empty()) return false;
    if (keys.count(canonical) != 0) return true;
    const std::string below = canonical + "\\";
    auto it = keys.lower_bound(below);
    return it != keys.end() && it->first.compare(0, below.size(), below) == 0;
}

// Empty components (doubled or trailing backslashes) are ignored.
std::string CanonicalKeyPath(std::string_view path) {
    // The first component must name a root. Later components are lowercased, and empty ones are
    // skipped: "HKLM\\Software\\\\Foo\\" gives "hkey_local_machine\software\foo".
    std::string out;
    bool first = true;
    while (true) {
        const size_t slash = path.find('\\');
        const std::string_view part = path.substr(0, slash);
        if (first) {
            // Roots differ in both names, so at most one matches; the loop does not stop early.
            for (const auto& root : kRoots)
                if (EqualNoCase(part, root.name) || EqualNoCase(part, root.shortName))
                    out = root.name;
            if (out.empty()) return "";
            first = false;
        } else if (!part.empty()) {
            out += '\\';
            out += LowerCopy(part);
        }
        if (slash == std::string_view::npos) return out;
        path.remove_prefix(slash + 1);
    }
}

// The text must already be UTF-8. ParseFile decodes a byte-order-marked file first.
Document Parse(std::string_view text, WarningFn warn, void* context) {
    return Parser(warn, context).Run(text);
}

Document ParseFile(std::string_view bytes, WarningFn warn, void* context) {
    return Parse(DecodeText(bytes), warn, context);
}

// The order is: the test file, VANTOR_REGISTRY, an absolute XDG_CONFIG_HOME, then HOME. With none
// of them, the path is empty and ReadFile reads no keys. The second member names where the path
// came from.
Location FileLocation() {
    {
        RegistryState& state = State();
        if (state.useTestFile) return {state.testFile, "test"};
    }
    if (const char* env = std::getenv("VANTOR_REGISTRY"); env != nullptr && env[0] != '\0')
        return {env, "VANTOR_REGISTRY"};
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return {std::string(xdg) + "/vantor/registry.reg", "XDG_CONFIG_HOME"};
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return {std::string(home) + "/.config/vantor/registry.reg", "HOME"};
    return {"", "HOME"};
}

// A null sink sends warnings back to standard error, because EmitLine falls back to it.
void SetWarningSink(SinkFn sink) {
    RegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sink = sink;
}

// A null path returns to the usual lookup through FileLocation.
void UseFileForTest(const char* path) {
    RegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.useTestFile = path != nullptr;
    state.testFile = path != nullptr ? path : "";
}

// The count only grows; nothing here resets it.
uint64_t CallCount() {
    RegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.calls;
}

}  // namespace registry
