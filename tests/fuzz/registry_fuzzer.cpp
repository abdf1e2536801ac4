// libFuzzer target for the registry-file parser: any bytes must parse without a crash,
// a sanitizer report or a hang, and what is parsed must be consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "system/registry.h"

namespace {

struct Counts {
    int warnings = 0;
    int lastLine = 0;
    bool ordered = true;
};

void CountWarning(void* context, int line, const char*) {
    auto* counts = static_cast<Counts*>(context);
    if (line <= counts->lastLine) counts->ordered = false;
    counts->lastLine = line;
    ++counts->warnings;
}

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Counts counts;
    const registry::Document doc = registry::ParseFile(bytes, CountWarning, &counts);
    // Warnings come in line order, at most one per line.
    Require(counts.ordered);
    Require(static_cast<size_t>(counts.warnings) <= size + 1);
    for (const auto& [path, key] : doc.keys) {
        // Keys are stored in canonical form and found again by it.
        Require(registry::CanonicalKeyPath(path) == path);
        Require(doc.Find(path) == &key && doc.Exists(path));
        // Values are stored under their lower-case names and found by any case.
        for (const auto& [name, value] : key.values) {
            Require(key.Find(value.name) == &value);
            Require(name.size() == value.name.size());
        }
    }
    // A canonical path is a fixed point.
    const std::string canonical = registry::CanonicalKeyPath(bytes);
    Require(canonical.empty() || registry::CanonicalKeyPath(canonical) == canonical);
    return 0;
}
