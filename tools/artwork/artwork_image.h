// Turning cairo drawings into the bitmaps a gauge module carries: 8-bit
// device-independent bitmaps with a palette of their own (index 0 reserved for
// pure black, the transparent colour) or 24-bit ones, plus PNG copies for review.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Opaque pixels as 0xRRGGBB, row by row from the top. Pure black is transparent.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// 8-bit pixels with their palette (0xRRGGBB entries).
struct PaletteImage {
    int width = 0;
    int height = 0;
    std::array<uint32_t, 256> palette{};
    std::vector<uint8_t> indices;
};

constexpr uint32_t Rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// A cairo ARGB32 drawing composited over pure black: what is left fully
// transparent becomes pure black, everything else an opaque colour.
RgbImage FromCairo(cairo_surface_t* surface);

// Reduces an image to at most 255 colours plus pure black (median cut).
// Pure-black pixels, and only they, get index 0; no other entry is pure black.
PaletteImage Quantize(const RgbImage& image);
// The colours an 8-bit image shows, back as RGB.
RgbImage Expand(const PaletteImage& image);

// Device-independent bitmaps without a file header: a 40-byte
// BITMAPINFOHEADER, (a 256-entry palette), rows bottom-up padded to 4 bytes.
std::vector<uint8_t> EncodeDib8(const PaletteImage& image);
std::vector<uint8_t> EncodeDib24(const RgbImage& image);

// Writes a .bmp file (file header + DIB) and a PNG. Exit with a message on failure.
void WriteBmp(const std::string& path, const std::vector<uint8_t>& dib);
void WritePng(const std::string& path, const RgbImage& image);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
