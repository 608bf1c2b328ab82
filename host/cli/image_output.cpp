/*
 * Writes a cairo frame to disk in the format the file name asks for. SaveImage takes the format
 * from FormatOf and hands the frame to SavePng or to the libjpeg encoder here, or explains which
 * extensions are offered. IsOfferedImagePath asks the same FormatOf, so a path can be checked
 * before anything is drawn. On failure the error text goes to the caller's string, so `error` must
 * point to one.
 */
#include "host/cli/image_output.h"

#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/cockpit/panel.h"

namespace {

enum class Format { kPng, kJpeg, kUnknown };

// A dot counts only after the last slash: "out.d/frame" has no extension and becomes PNG. "frame."
// has an empty extension, which is unknown rather than the default.
Format FormatOf(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Format::kPng;
    std::string extension = path.substr(dot + 1);
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "png") return Format::kPng;
    if (extension == "jpg" || extension == "jpeg") return Format::kJpeg;
    return Format::kUnknown;
}

// `manager` must stay the first member, because OnJpegError casts libjpeg's pointer to it back to
// the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which exits the process. libjpeg does not expect this
// function to return, so it stores the message and jumps back into SaveJpeg.
void OnJpegError(j_common_ptr info) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    longjmp(errors->escape, 1);
}

// The frame's opaque ARGB32 rows as RGB, quality 92.
bool SaveJpeg(cairo_surface_t* frame, const std::string& path, std::string* error) {
    // Pending drawing must reach the image memory before the pixels are read directly.
    cairo_surface_flush(frame);
    const int width = cairo_image_surface_get_width(frame);
    const int height = cairo_image_surface_get_height(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    const unsigned char* pixels = cairo_image_surface_get_data(frame);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot write JPEG " + path + ": " + std::strerror(errno);
        return false;
    }
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    // Constructed before setjmp, so a jump back never skips its construction and the error return
    // still destroys it.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    // Zero on the first pass; nonzero when OnJpegError jumps here. It must come before the first
    // libjpeg call that can fail.
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        *error = "cannot write JPEG " + path + ": " + errors.message;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        // The stride is in bytes and may exceed width * 4, so rows are located through it.
        const uint32_t* source = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(info.next_scanline) * stride);
        for (int x = 0; x < width; ++x) {
            // Shifting the 32-bit value works for either byte order: 0xFF102030 gives 0x10, 0x20,
            // 0x30.
            row[x * 3] = static_cast<unsigned char>(source[x] >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(source[x] >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(source[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing flushes buffered bytes, so a full disk may show only here.
    if (std::fclose(file) != 0) {
        *error = "cannot write JPEG " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

const char* OfferedImageFormats() { return ".png, .jpg and .jpeg"; }

bool IsOfferedImagePath(const std::string& path) { return FormatOf(path) != Format::kUnknown; }

bool SaveImage(cairo_surface_t* frame, const std::string& path, std::string* error) {
    switch (FormatOf(path)) {
    case Format::kPng: return SavePng(frame, path, error);
    case Format::kJpeg: return SaveJpeg(frame, path, error);
    case Format::kUnknown: break;
    }
    *error = "cannot write '" + path + "': the formats offered are " + OfferedImageFormats();
    return false;
}
