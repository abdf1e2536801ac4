// The registry as the math library reads it: RegOpenKeyA, RegQueryValueExA and RegCloseKey
// (registry.cpp) over one text file in the registry-export format (registry_file.cpp).
//
// The file is $VANTOR_REGISTRY, else $XDG_CONFIG_HOME/vantor/registry.reg, else
// ~/.config/vantor/registry.reg; no file means no keys. It is read again on every
// RegOpenKeyA. Format:
//
//   REGEDIT4                                   (or: Windows Registry Editor Version 5.00)
//   ; a comment
//   [HKEY_LOCAL_MACHINE\Software\Microsoft\Direct3D]
//   "DisableMathSIMD"=dword:00000001           REG_DWORD
//   "Bytes"=hex:01,00,00,00                    REG_BINARY
//   "Typed"=hex(4):01,00,00,00                 any type by number (4: REG_DWORD)
//   "Text"="C:\\path \"quoted\""               REG_SZ
//   @="the key's default value"
//   "Gone"=-                                   deletes a value; [-HKEY_...\Key] a key
//
// Roots may be abbreviated (HKLM, HKCU, ...); a value may be followed by a ; comment.
// Hex lists may continue on the next line after a trailing backslash. Key and value names
// compare case-insensitively. A malformed line never stops the reading: it is skipped with
// one warning on stderr naming the file and line, and the rest of the file still counts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "system/win32_types.h"

struct HKEY__;
typedef HKEY__* HKEY;

// The predefined roots: fixed handle values, usable even before static initialisation.
#define VANTOR_ROOT_KEY(value) (reinterpret_cast<HKEY>(static_cast<uintptr_t>(value)))
#define HKEY_CLASSES_ROOT VANTOR_ROOT_KEY(0x80000000u)
#define HKEY_CURRENT_USER VANTOR_ROOT_KEY(0x80000001u)
#define HKEY_LOCAL_MACHINE VANTOR_ROOT_KEY(0x80000002u)
#define HKEY_USERS VANTOR_ROOT_KEY(0x80000003u)
#define HKEY_CURRENT_CONFIG VANTOR_ROOT_KEY(0x80000005u)

// Result codes.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Opens subKey under key (a root or an open key); an empty or null subKey opens key again.
// ERROR_FILE_NOT_FOUND when the key does not exist. Close the result with RegCloseKey.
LONG RegOpenKeyA(HKEY key, const char* subKey, HKEY* result);
// Reads a value of an open key (name null or empty: the default value). reserved must be
// null. type, when not null, receives the type. With data null, *dataSize receives the
// size; otherwise *dataSize says how big data is and receives the size written, and a
// value larger than that gives ERROR_MORE_DATA (with the size needed) and writes nothing.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
// Closes a key from RegOpenKeyA. Closing a root is allowed and does nothing;
// ERROR_INVALID_HANDLE for anything else.
LONG RegCloseKey(HKEY key);

namespace registry {

struct Value {
    std::string name;  // as written
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

struct Key {
    std::map<std::string, Value> values;             // by lower-case name
    const Value* Find(std::string_view name) const;  // case-insensitive
};

// A parsed file. Keys are stored under their canonical path: the root's full name and the
// components, lower-case, joined by backslashes ("hkey_local_machine\software\...").
struct Document {
    std::map<std::string, Key> keys;
    // The key at path (any case, roots may be abbreviated: HKLM, HKCU, ...), or null.
    const Key* Find(std::string_view path) const;
    // True when the key at path, or any key below it, was written.
    bool Exists(std::string_view path) const;
};

// Called once per malformed line, with the line number counted from 1.
using WarningFn = void (*)(void* context, int line, const char* message);

// Parses the text of a registry file. Never fails: malformed lines are reported through
// warn (may be null) and skipped.
Document Parse(std::string_view text, WarningFn warn, void* context);
// The same for the file's bytes as stored: UTF-16 (with its byte-order mark, as version-5
// exports usually are) is turned into UTF-8 first, and a UTF-8 byte-order mark is dropped.
Document ParseFile(std::string_view bytes, WarningFn warn, void* context);

// The canonical form of a key path, or "" when the path is not valid (unknown root, empty
// component).
std::string CanonicalKeyPath(std::string_view path);

// Where the registry file is looked for.
struct Location {
    std::string path;    // empty when no location can be formed (no HOME)
    const char* source;  // "VANTOR_REGISTRY", "XDG_CONFIG_HOME", "HOME" or "test"
};
Location FileLocation();

// Warnings about the file go to sink (null: stderr, the default) as one finished line.
using SinkFn = void (*)(const char* line);
void SetWarningSink(SinkFn sink);

// Reads and parses the file at FileLocation(). A missing file is no keys; a file that cannot
// be read (not a regular file, too large, an error) is one warning to the sink and no keys.
Document ReadFile();

// What the latest ReadFile found.
enum class FileState {
    kNotLooked,  // no reading yet
    kNoFile,     // no location, or nothing there
    kRead,
    kNotRead,  // there, but not read: see problem
};
struct FileStatus {
    FileState state = FileState::kNotLooked;
    std::string path;
    std::string problem;  // for kNotRead, e.g. "not a regular file"
};
FileStatus LastFileStatus();

// Test seams: a fixed file path instead of the environment (null: the environment again),
// and a count of RegOpenKeyA, RegQueryValueExA and RegCloseKey calls.
void UseFileForTest(const char* path);
uint64_t CallCount();

}  // namespace registry
