// A fresh folder per test, made the current one, since the run log is "log.txt" there.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class TestFolder {
  public:
    TestFolder() {
        std::error_code ignored;
        std::string pattern =
            std::filesystem::temp_directory_path(ignored).string() + "/vantor-XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
        previous_ = std::filesystem::current_path(ignored);
        std::filesystem::current_path(path_, ignored);
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::filesystem::path previous_;
};

// The lines of a text file without their "\n"; the last line must end in one. Nothing from
// anything but a regular file (a device such as /dev/full would never end).
inline std::vector<std::string> ReadLines(const std::string& path, bool* wellFormed = nullptr) {
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored) &&
        !std::filesystem::is_regular_file(path, ignored)) {
        if (wellFormed) *wellFormed = false;
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string s = text.str();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        lines.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    if (wellFormed)
        *wellFormed = (s.empty() || s.back() == '\n') && s.find('\r') == std::string::npos;
    return lines;
}
