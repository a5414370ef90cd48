/*
 * Turns 0xRRGGBB pixels into a PNG held in a string, and on request writes that string to a file.
 * libpng pushes its output through a callback that appends to the string, and reports failure
 * through another that stores the message and jumps back into the encoder. Encoding ends before
 * the file is touched, so a picture that fails to encode leaves the path as it was.
 */
#include "platform/files.h"
#include "platform/gfx.h"

#include <csetjmp>
#include <png.h>

namespace k7q {

namespace {
void OnPngError(png_structp png, png_const_charp msg) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = msg;
    // libpng does not allow an error handler to return; this lands in the setjmp branch of
    // EncodePng, with the message already stored.
    std::longjmp(png_jmpbuf(png), 1);
}
void OnPngWarning(png_structp, png_const_charp) {}
void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void OnPngFlush(png_structp) {}
} // namespace

bool EncodePng(int width, int height, const std::vector<uint32_t>& rgb, std::string& bytes,
               std::string& error) {
    bytes.clear();
    // The signs are tested first, since a negative size would turn huge in the size_t product.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height) {
        error = "picture size does not match its pixels";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    // Built before the setjmp, so a longjmp out of libpng leaks nothing. The picture is made
    // in memory and written as any other file of the program.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    // Reached again with a nonzero value on a libpng error; bytes may then hold part of a picture.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, OnPngWrite, OnPngFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t v = rgb[static_cast<size_t>(y) * width + x];
            // The casts keep the low byte: 0x12AB34 gives 0x12, 0xAB, 0x34, and bits above 24 drop
            // out.
            row[3 * x] = static_cast<png_byte>(v >> 16);
            row[3 * x + 1] = static_cast<png_byte>(v >> 8);
            row[3 * x + 2] = static_cast<png_byte>(v);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb,
              std::string& error) {
    std::string bytes;
    if (!EncodePng(width, height, rgb, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    if (const FileResult r = WriteFileBytes(path, bytes); !r) {
        error = "cannot write " + path + r.Why();
        return false;
    }
    return true;
}

} // namespace k7q
