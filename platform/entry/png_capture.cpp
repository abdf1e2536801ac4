// PNG writing through libpng.
#include "platform/entry/png_capture.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// libpng reports errors here; the message is kept and control returns to the setjmp.
void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// A new file beside path, named after it and hidden (".shot.png.tmp-<pid>-<n>"), opened for
// writing with the permissions a new picture gets; null with errno set when none can be made.
FILE* CreateTemporary(const std::string& path, std::string* temporary) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = folder + "." + name + ".tmp-" + std::to_string(getpid()) + "-" +
                     std::to_string(attempt);
        const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "wb");
            if (!file) {
                const int error = errno;
                close(fd);
                unlink(temporary->c_str());
                errno = error;
            }
            return file;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// The code that libpng may jump out of: it owns nothing with a destructor, so the jump
// skips none (the row buffer belongs to the caller).
bool WritePngRows(FILE* file, const uint32_t* argb, int width, int height, png_byte* row,
                  std::string* error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        *error = "out of memory";
        return false;
    }
    // libpng's own text for a failed write says only that; the system's reason follows it.
    errno = 0;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (errno != 0) *error += std::string(": ") + std::strerror(errno);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = argb + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3 + 0] = png_byte(source[x] >> 16);
            row[size_t(x) * 3 + 1] = png_byte(source[x] >> 8);
            row[size_t(x) * 3 + 2] = png_byte(source[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePngFile(FILE* file, const uint32_t* argb, int width, int height, std::string* error) {
    std::vector<png_byte> row(size_t(width) * 3);
    return WritePngRows(file, argb, width, height, row.data(), error);
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* argb, int width, int height,
              std::string* error) {
    if (!argb || width <= 0 || height <= 0) {
        *error = "no picture";
        return false;
    }
    // The picture goes to a temporary file and takes the path's place only once complete, so
    // a failure leaves whatever was there before.
    std::string temporary;
    FILE* file = CreateTemporary(path, &temporary);
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    bool written = WritePngFile(file, argb, width, height, error);
    if (written && std::fflush(file) != 0) {
        *error = std::strerror(errno);
        written = false;
    }
    if (std::fclose(file) != 0 && written) {
        *error = std::strerror(errno);
        written = false;
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        written = false;
    }
    if (!written) unlink(temporary.c_str());
    return written;
}

}  // namespace platform
