// The registry calls: a table of open keys over the registry file, read afresh on every
// RegOpenKeyA.
#include "system/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>

// Each open handle is a heap object holding a copy of its key's values, so later changes to the
// file do not reach a handle that is already open; RegCloseKey frees it.
struct HKEY__ {
    std::string path;   // canonical
    registry::Key key;  // the values as read when the key was opened
};

namespace {

// A non-root handle is used only after it is found in open, so a closed or unknown pointer gives
// ERROR_INVALID_HANDLE instead of being read.
struct Handles {
    std::mutex mutex;
    uint64_t calls = 0;
    std::vector<HKEY__*> open;
};
Handles& State() {
    static Handles handles;
    return handles;
}

// The canonical name of a predefined root, or null when key is none.
const char* RootName(HKEY key) {
    const struct {
        HKEY key;
        const char* name;
    } kRoots[] = {
        {HKEY_CLASSES_ROOT, "hkey_classes_root"},     {HKEY_CURRENT_USER, "hkey_current_user"},
        {HKEY_LOCAL_MACHINE, "hkey_local_machine"},   {HKEY_USERS, "hkey_users"},
        {HKEY_CURRENT_CONFIG, "hkey_current_config"},
    };
    for (const auto& root : kRoots)
        if (key == root.key) return root.name;
    return nullptr;
}

bool IsOpen(const Handles& state, HKEY key) {
    return std::find(state.open.begin(), state.open.end(), key) != state.open.end();
}

}  // namespace

LONG RegOpenKeyA(HKEY key, const char* subKey, HKEY* result) {
    Handles& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Counted before any check, so calls that fail count too.
    ++state.calls;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string path;
    if (const char* root = RootName(key)) {
        path = root;
    } else if (IsOpen(state, key)) {
        path = key->path;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    // Empty components are ignored, so a subKey of "" or "\\" also opens the same key:
    // "hkey_local_machine" plus "\\" canonicalises back to "hkey_local_machine".
    const bool sameKey =
        subKey == nullptr || registry::CanonicalKeyPath(path + "\\" + subKey) == path;
    if (!sameKey) path = registry::CanonicalKeyPath(path + "\\" + subKey);

    registry::Document document = registry::ReadFile();
    // A root always exists; any other key must be in the file now.
    if (RootName(key) == nullptr || !sameKey) {
        if (!document.Exists(path)) return ERROR_FILE_NOT_FOUND;
    }
    // Such a key has no entry of its own, so Find gives null and the handle has no values.
    auto* opened = new HKEY__{path, {}};
    if (const registry::Key* found = document.Find(path)) opened->key = *found;
    state.open.push_back(opened);
    *result = opened;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
    Handles& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.calls;
    // Roots are opened by RegOpenKeyA(root, nullptr, ...) first; only open keys are read.
    if (!IsOpen(state, key)) return ERROR_INVALID_HANDLE;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    // A null name is looked up as "", the name an @ line is stored under.
    const registry::Value* value = key->key.Find(valueName != nullptr ? valueName : "");
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    if (type != nullptr) *type = value->type;
    const DWORD size = static_cast<DWORD>(value->data.size());
    if (data == nullptr) {
        if (dataSize != nullptr) *dataSize = size;
        return ERROR_SUCCESS;
    }
    // When the buffer is too small, only the needed size is written and data is left untouched.
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (size != 0) std::memcpy(data, value->data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    Handles& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.calls;
    // Roots are never put in open, so they are answered before the search.
    if (RootName(key) != nullptr) return ERROR_SUCCESS;
    auto it = std::find(state.open.begin(), state.open.end(), key);
    if (it == state.open.end()) return ERROR_INVALID_HANDLE;
    state.open.erase(it);
    // Removed from open before being freed, so the pointer can no longer pass IsOpen.
    delete key;
    return ERROR_SUCCESS;
}

namespace registry {

uint64_t CallCount() {
    Handles& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.calls;
}

}  // namespace registry
