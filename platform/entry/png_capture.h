// Frames written as PNG pictures.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Writes width x height ARGB pixels (rows without padding) to path as an 8-bit RGB PNG;
// false, with *error saying why, when the file cannot be written.
bool WritePng(const std::string& path, const uint32_t* argb, int width, int height,
              std::string* error);

}  // namespace platform
