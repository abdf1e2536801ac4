// The demo's PNG pictures, and the shared child-process helpers the scene tests use.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace scene_test {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // opaque ARGB rows, top row first
    uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads an 8-bit PNG as opaque ARGB; false when it is not one.
inline bool ReadPng(const std::string& path, Picture* picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian ARGB words
    picture->width = int(image.width);
    picture->height = int(image.height);
    picture->argb.assign(size_t(image.width) * image.height, 0);
    return png_image_finish_read(&image, nullptr, picture->argb.data(), 0, nullptr) != 0;
}

using test_support::ReadAll;
using test_support::StartProgram;
using test_support::WaitProgram;

}  // namespace scene_test
