/*
 * Converts an uncompressed 8- or 24-bit bitmap held in memory into a 32-bit cairo surface in which
 * pure black is transparent. DecodeDib checks the header, dimensions, format, palette size and
 * data length before it allocates through NewSurface, then converts row by row from the top. The
 * caller's image is filled in last, so a failure leaves it untouched and returns false with a
 * message in error.
 */
#include "host/bitmap_image.h"

#include <cstring>

namespace {

// Little-endian, byte by byte, so data needs no alignment. The top byte is widened first because
// shifting 128 or more by 24 does not fit an int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Opaque colour, or transparent for pure black.
uint32_t Pixel(uint8_t r, uint8_t g, uint8_t b) {
    if ((r | g | b) == 0) return 0;
    // ARGB32 holds premultiplied colour; at full alpha the components go in unscaled.
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

constexpr int kMaxSide = 4096;

}  // namespace

SurfacePtr NewSurface(int width, int height) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // On failure cairo returns an error surface, not null, so the status has to be checked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

bool DecodeDib(const uint8_t* data, size_t size, BitmapImage* image, std::string* error) {
    if (size < 40 || U32(data) != 40) {
        *error = "not a device-independent bitmap (expected a 40-byte BITMAPINFOHEADER)";
        return false;
    }
    int32_t width = static_cast<int32_t>(U32(data + 4));
    int32_t stored_height = static_cast<int32_t>(U32(data + 8));
    uint16_t planes = U16(data + 12);
    uint16_t bits = U16(data + 14);
    uint32_t compression = U32(data + 16);
    uint32_t colours_used = U32(data + 32);
    bool bottom_up = stored_height > 0;
    // A negative height marks rows stored top-down. Widening before the negation keeps the lowest
    // int32 value from overflowing; the range check then rejects it.
    int64_t height = bottom_up ? stored_height : -static_cast<int64_t>(stored_height);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        *error = "bitmap size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
        return false;
    }
    if (planes != 1 || compression != 0 || (bits != 8 && bits != 24)) {
        *error = "unsupported bitmap format: " + std::to_string(bits) + " bits, compression " +
                 std::to_string(compression) + " (expected uncompressed 8 or 24 bits per pixel)";
        return false;
    }
    // For 8-bit images a colour count of 0 means the full 256.
    size_t palette_entries = bits == 8 ? (colours_used == 0 ? 256 : colours_used) : 0;
    if (palette_entries > 256) {
        *error = "bitmap palette of " + std::to_string(palette_entries) + " colours (at most 256)";
        return false;
    }
    // Stored rows are padded to 4 bytes: 5 pixels at 24 bits are 15 bytes, giving a stride of 16.
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t pixels_at = 40 + palette_entries * 4;
    // Keeps the palette and row reads below inside data.
    if (size < pixels_at + stride * static_cast<size_t>(height)) {
        *error = "bitmap data is truncated (" + std::to_string(size) + " bytes for " + std::to_string(width) +
                 " x " + std::to_string(height) + " at " + std::to_string(bits) + " bits)";
        return false;
    }
    SurfacePtr surface = NewSurface(width, static_cast<int>(height));
    if (!surface) {
        *error = "out of memory for a bitmap";
        return false;
    }
    uint32_t palette[256] = {};
    for (size_t i = 0; i < palette_entries; ++i) {
        const uint8_t* q = data + 40 + i * 4;  // RGBQUAD: blue, green, red, reserved
        palette[i] = Pixel(q[2], q[1], q[0]);
    }
    cairo_surface_flush(surface.get());
    uint8_t* out = cairo_image_surface_get_data(surface.get());
    int out_stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // With 3 rows stored bottom-up, output row 0 comes from stored row 2.
        const uint8_t* row = data + pixels_at + stride * static_cast<size_t>(bottom_up ? height - 1 - y : y);
        uint32_t* dest = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * out_stride);
        for (int x = 0; x < width; ++x) {
            if (bits == 8) {
                uint8_t index = row[x];
                // The array has 256 zeroed entries, so without this test a stray index would show
                // as transparent instead of failing.
                if (index >= palette_entries) {
                    *error = "bitmap pixel uses colour " + std::to_string(index) + " beyond its palette";
                    return false;
                }
                dest[x] = palette[index];
            } else {
                dest[x] = Pixel(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
            }
        }
    }
    // Pixels were written behind cairo's back: the flush must precede such writes and this call
    // must follow them.
    cairo_surface_mark_dirty(surface.get());
    image->width = width;
    image->height = static_cast<int>(height);
    image->bits_per_pixel = bits;
    image->surface = std::move(surface);
    return true;
}
