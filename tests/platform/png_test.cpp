// PNG capture: what is written reads back as the same pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// A write that fails part-way (here the file-size limit, as a full disk would) keeps the
// earlier picture at the path and leaves no partial or temporary file beside it.
TEST(PngCapture, AFailedWriteKeepsTheEarlierPicture) {
    const std::string folder = testing::TempDir() + "png_capture_failed";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/shot.png";
    std::ofstream(path) << "earlier picture";
    // Noise does not compress: far more than the limit below.
    std::vector<uint32_t> frame(256 * 256);
    uint32_t state = 12345;
    for (uint32_t& pixel : frame) pixel = state = state * 1664525u + 1013904223u;

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    const bool written = platform::WritePng(path, frame.data(), 256, 256, &error);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    std::ifstream kept(path);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "earlier picture");
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename(), "shot.png");
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    std::filesystem::remove_all(folder);
}

}  // namespace
