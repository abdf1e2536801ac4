// PNG capture: what is written reads back as the same pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/entry/png_capture.h"

namespace {

// Reads an 8-bit RGB PNG back as opaque ARGB.
bool ReadPng(const std::string& path, std::vector<uint32_t>* argb, int* width, int* height) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian ARGB words
    *width = int(image.width);
    *height = int(image.height);
    argb->assign(size_t(image.width) * image.height, 0);
    return png_image_finish_read(&image, nullptr, argb->data(), 0, nullptr) != 0;
}

TEST(PngCapture, WritesTheFrameAsOpaqueRgb) {
    const std::string path = testing::TempDir() + "png_capture_test.png";
    const std::vector<uint32_t> frame = {0xFF000000, 0xFFFFFFFF, 0x80FF0000,
                                         0xFF00FF00, 0xFF0000FF, 0xFF123456};
    std::string error;
    ASSERT_TRUE(platform::WritePng(path, frame.data(), 3, 2, &error)) << error;
    std::vector<uint32_t> read;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPng(path, &read, &width, &height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    for (size_t i = 0; i < frame.size(); ++i) EXPECT_EQ(read[i], frame[i] | 0xFF000000u) << i;
    std::filesystem::remove(path);
}

TEST(PngCapture, AnUnwritablePathFailsWithAReason) {
    const uint32_t pixel = 0;
    std::string error;
    EXPECT_FALSE(platform::WritePng("/nonexistent-folder/x.png", &pixel, 1, 1, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
