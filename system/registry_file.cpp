// The registry file: where it is, reading it, and parsing its text into keys and values.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "system/registry.h"

namespace {

// A registry file larger than this is not read at all (a settings file is a few lines).
// Reading one holds its bytes and, beyond them, one logical line at a time (for UTF-16, the
// decoded line too): however many lines the file has, that is the file plus a small
// constant. The keys and values parsed come on top; a file of nothing but distinct keys
// makes them several times its size.
constexpr size_t kMaxFileSize = 16u << 20;
// After this many warnings about one reading of the file, the rest are only counted, so
// that a binary file given by mistake does not flood the terminal.
constexpr int kMaxWarnings = 20;

constexpr struct {
    const char* name;
    const char* shortName;
} kRoots[] = {
    {"hkey_classes_root", "hkcr"}, {"hkey_current_user", "hkcu"},   {"hkey_local_machine", "hklm"},
    {"hkey_users", "hku"},         {"hkey_current_config", "hkcc"},
};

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
    rest = Trim(rest);
    return rest.empty() || rest.front() == ';';
}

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

// Calls feed(line) for each line of text, without its '\n' (a final '\n' is
// followed by one more, empty, line). No list of lines is built.
template <typename Feed>
void ForEachLine(std::string_view text, Feed&& feed) {
    while (true) {
        const size_t end = text.find('\n');
        feed(text.substr(0, end));
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// The same for the file's bytes as stored. Exports in the version-5 format are usually
// UTF-16 with a byte-order mark; their lines are turned into UTF-8 one at a time (unpaired
// surrogates become U+FFFD, an odd last byte is dropped). A UTF-8 byte-order mark is dropped.
template <typename Feed>
void ForEachLineOfFile(std::string_view raw, Feed&& feed) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };
    if (raw.size() >= 3 && byte(0) == 0xef && byte(1) == 0xbb && byte(2) == 0xbf)
        return ForEachLine(raw.substr(3), feed);
    const bool little = raw.size() >= 2 && byte(0) == 0xff && byte(1) == 0xfe;
    const bool big = raw.size() >= 2 && byte(0) == 0xfe && byte(1) == 0xff;
    if (!little && !big) return ForEachLine(raw, feed);
    const auto unit = [&](size_t i) -> uint32_t {
        return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
    };
    std::string line;
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
        uint32_t cp = unit(i);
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
        if (cp == '\n') {
            feed(std::string_view(line));
            line.clear();
        } else {
            AppendUtf8(&line, cp);
        }
    }
    feed(std::string_view(line));
}

bool IsHeader(std::string_view line) {
    return line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00";
}

class Parser {
  public:
    Parser(registry::WarningFn warn, void* context) : warn_(warn), context_(context) {}

    // Takes the next line of the text, without its '\n'.
    void Feed(std::string_view line) {
        ++lineNumber_;
        const std::string_view trimmed = Trim(line);
        if (continuing_) {
            pending_.append(trimmed);
            if (!pending_.empty() && pending_.back() == '\\') {
                pending_.pop_back();
                return;
            }
            continuing_ = false;
            Logical(pending_, pendingLine_);
            return;
        }
        if (trimmed.empty() || trimmed.front() == ';') return;
        // A value's hex list may go on over several lines, each but the last ending in a
        // backslash; at the end of the text the list ends too.
        if (trimmed.front() != '[' && trimmed.back() == '\\') {
            pending_.assign(trimmed);
            pending_.pop_back();
            continuing_ = true;
            pendingLine_ = lineNumber_;
            return;
        }
        Logical(trimmed, lineNumber_);
    }

    registry::Document Finish() {
        if (continuing_) {
            continuing_ = false;
            Logical(pending_, pendingLine_);
        }
        return std::move(document_);
    }

  private:
    void Warn(int line, const char* message) {
        if (warn_ != nullptr) warn_(context_, line, message);
    }

    // One logical line (continuations joined), numbered by its first line.
    void Logical(std::string_view text, int lineNumber) {
        // Joined continuations may come to nothing, or to a comment.
        text = Trim(text);
        if (text.empty() || text.front() == ';') return;
        if (IsHeader(text)) {
            sawContent_ = true;
            return;  // also in the middle: files are often concatenated
        }
        const char* error = Line(text);
        if (!sawContent_) {
            sawContent_ = true;
            if (error != nullptr) {
                Warn(lineNumber,
                     "expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"; "
                     "line skipped");
                return;
            }
            Warn(lineNumber,
                 "no \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\" header "
                 "before this line; reading on");
        }
        if (error != nullptr) Warn(lineNumber, (std::string(error) + "; line skipped").c_str());
    }

    // Applies one logical line; returns what is wrong with it, or null.
    const char* Line(std::string_view line) {
        if (!line.empty() && line.front() == '[') return Section(line);
        registry::Value value;
        bool remove = false;
        if (const char* error = ValueLine(line, &value, &remove)) return error;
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

    const char* Section(std::string_view line) {
        current_.clear();
        badSection_ = true;
        const size_t close = line.rfind(']');
        if (close == std::string_view::npos || !IsLineEnd(line.substr(close + 1)))
            return "key name without a closing ']'";
        std::string_view path = line.substr(1, close - 1);
        const bool remove = !path.empty() && path.front() == '-';
        if (remove) path.remove_prefix(1);
        const std::string key = registry::CanonicalKeyPath(path);
        if (key.empty())
            return "key name does not start with a known root such as HKEY_LOCAL_MACHINE";
        badSection_ = false;
        if (remove) {
            // The key and everything below it. Sub-keys are found from key plus a backslash:
            // they need not follow the key directly (a sibling "key 2" sorts in between).
            auto& keys = document_.keys;
            keys.erase(key);
            const std::string below = key + "\\";
            for (auto it = keys.lower_bound(below);
                 it != keys.end() && it->first.compare(0, below.size(), below) == 0;)
                it = keys.erase(it);
            return nullptr;  // values after a deletion have no key to go to
        }
        current_ = key;
        document_.keys[key];  // the key exists even without values
        return nullptr;
    }

    // A quoted text with \\ and \" escapes; any other backslash is kept as written.
    static bool QuotedText(std::string_view* s, std::string* out) {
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
        const size_t comment = s.find(';');
        if (comment != std::string_view::npos) s = s.substr(0, comment);
        s = Trim(s);
        if (s.empty()) return true;
        while (true) {
            const size_t comma = s.find(',');
            const std::string_view token = Trim(s.substr(0, comma));
            uint32_t v = 0;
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
        if (!line.empty() && line.front() == '@') {
            line.remove_prefix(1);
        } else if (!QuotedText(&line, &value.name)) {
            return "value name must be \"quoted\" or @";
        }
        line = Trim(line);
        if (line.empty() || line.front() != '=') return "expected '=' after the value name";
        line = Trim(line.substr(1));

        if (!line.empty() && line.front() == '-' && IsLineEnd(line.substr(1))) {
            *remove = true;
            return nullptr;
        }
        if (!line.empty() && line.front() == '"') {
            std::string text;
            if (!QuotedText(&line, &text)) return "text value without a closing quote";
            if (!IsLineEnd(line)) return "unexpected characters after the text value";
            value.type = REG_SZ;
            value.data.assign(text.begin(), text.end());
            value.data.push_back(0);
        } else if (StartsWithNoCase(line, "dword:")) {
            line.remove_prefix(6);
            const size_t end = std::min(line.find(';'), line.size());
            uint32_t v = 0;
            if (!ParseHex32(Trim(line.substr(0, end)), &v)) return "dword: needs 1 to 8 hex digits";
            value.type = REG_DWORD;
            for (int b = 0; b < 4; ++b) value.data.push_back(static_cast<uint8_t>(v >> (8 * b)));
        } else if (StartsWithNoCase(line, "hex:")) {
            value.type = REG_BINARY;
            if (!ByteList(line.substr(4), &value.data)) return "hex: needs bytes like 01,ff";
        } else if (StartsWithNoCase(line, "hex(")) {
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
        std::string name = LowerCopy(value.name);
        document_.keys[current_].values[std::move(name)] = std::move(value);
    }

    void Remove(std::string_view name) { document_.keys[current_].values.erase(LowerCopy(name)); }

    registry::WarningFn warn_;
    void* context_;
    registry::Document document_;
    std::string current_;      // canonical path of the section being read; empty: none
    bool badSection_ = false;  // the last section line was malformed
    bool sawContent_ = false;  // a header or any other line has been read
    int lineNumber_ = 0;       // of the last line fed
    bool continuing_ = false;  // the last line ended in a continuation backslash
    std::string pending_;      // the continued line so far, its backslashes removed
    int pendingLine_ = 0;      // where it started
};

// ---- Reading the file ----------------------------------------------------------------

void StderrSink(const char* line) { std::fprintf(stderr, "%s\n", line); }

struct FileSettings {
    std::mutex mutex;
    bool useTestFile = false;
    std::string testFile;
    registry::SinkFn sink = nullptr;
    registry::FileStatus last;
};
FileSettings& Settings() {
    static FileSettings settings;
    return settings;
}

struct WarningContext {
    const std::string* path;
    registry::SinkFn sink;
    int count = 0;
};

void EmitLine(registry::SinkFn sink, const std::string& text) {
    (sink != nullptr ? sink : StderrSink)(text.c_str());
}

void FileWarning(void* context, int line, const char* message) {
    auto* w = static_cast<WarningContext*>(context);
    if (++w->count > kMaxWarnings) return;
    EmitLine(w->sink, "vantor: registry file " + *w->path + ", line " + std::to_string(line) +
                          ": " + message);
}

// The whole file into raw; returns what kept it from being read, or "" when it was read.
// A missing file is ENOENT in *error with "" returned.
std::string ReadBytes(const std::string& path, std::string* raw, int* error) {
    *error = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        if (errno == ENOENT || errno == ENOTDIR) return "";
        return std::string("cannot open: ") + std::strerror(errno);
    }
    std::string problem;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
        problem = "larger than 16 MiB";
    } else {
        raw->resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < raw->size()) {
            const ssize_t n = read(fd, raw->data() + got, raw->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) problem = std::string("cannot read: ") + std::strerror(errno);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        raw->resize(got);  // a file that shrank while being read: take what was there
    }
    close(fd);
    if (!problem.empty()) raw->clear();
    return problem;
}

}  // namespace

// ---- The parsed document and the file's location ------------------------------------

namespace registry {

const Value* Key::Find(std::string_view name) const {
    auto it = values.find(LowerCopy(name));
    return it != values.end() ? &it->second : nullptr;
}

const Key* Document::Find(std::string_view path) const {
    const std::string canonical = CanonicalKeyPath(path);
    if (canonical.empty()) return nullptr;
    auto it = keys.find(canonical);
    return it != keys.end() ? &it->second : nullptr;
}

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
    std::string out;
    bool first = true;
    while (true) {
        const size_t slash = path.find('\\');
        const std::string_view part = path.substr(0, slash);
        if (first) {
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

Document Parse(std::string_view text, WarningFn warn, void* context) {
    Parser parser(warn, context);
    ForEachLine(text, [&](std::string_view line) { parser.Feed(line); });
    return parser.Finish();
}

Document ParseFile(std::string_view bytes, WarningFn warn, void* context) {
    Parser parser(warn, context);
    ForEachLineOfFile(bytes, [&](std::string_view line) { parser.Feed(line); });
    return parser.Finish();
}

Location FileLocation() {
    {
        FileSettings& settings = Settings();
        std::lock_guard<std::mutex> lock(settings.mutex);
        if (settings.useTestFile) return {settings.testFile, "test"};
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

void SetWarningSink(SinkFn sink) {
    FileSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    settings.sink = sink;
}

void UseFileForTest(const char* path) {
    FileSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    settings.useTestFile = path != nullptr;
    settings.testFile = path != nullptr ? path : "";
}

Document ReadFile() {
    const std::string path = FileLocation().path;
    SinkFn sink;
    {
        FileSettings& settings = Settings();
        std::lock_guard<std::mutex> lock(settings.mutex);
        sink = settings.sink;
    }
    FileStatus status{FileState::kNoFile, path, ""};
    Document document;
    if (!path.empty()) {
        std::string raw;
        int error = 0;
        status.problem = ReadBytes(path, &raw, &error);
        if (!status.problem.empty()) {
            status.state = FileState::kNotRead;
            EmitLine(sink,
                     "vantor: registry file " + path + ": " + status.problem + "; no keys read");
        } else if (error == 0) {
            status.state = FileState::kRead;
            WarningContext context{&path, sink};
            document = ParseFile(raw, FileWarning, &context);
            if (context.count > kMaxWarnings)
                EmitLine(sink, "vantor: registry file " + path + ": " +
                                   std::to_string(context.count - kMaxWarnings) +
                                   " more malformed lines skipped");
        }
    }
    FileSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    settings.last = std::move(status);
    return document;
}

FileStatus LastFileStatus() {
    FileSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    return settings.last;
}

}  // namespace registry
