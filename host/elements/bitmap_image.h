// Element bitmaps as the host draws them: decoded from the module's DIB
// resources into cairo surfaces, with pure black made transparent.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A rectangle of pixels; x1 and y1 are exclusive.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct BitmapImage {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    SurfacePtr surface;  // ARGB32, premultiplied; pure black has alpha 0
    // Summed-area tables over blocks of kSumBlock x kSumBlock pixels,
    // counting blocks with any visible pixel and blocks not fully opaque:
    // they tell in constant time whether a rectangle of the image may show
    // anything, or surely hides everything under it, which is how a turned
    // needle is drawn only where it shows. Small enough to stay in cache.
    // Both counts side by side, so one look-up reads both.
    static constexpr int kSumBlock = 2;
    struct BlockCounts {
        uint32_t visible = 0;
        uint32_t see_through = 0;
    };
    int blocks_x = 0, blocks_y = 0;
    std::vector<BlockCounts> sums;

    // Whether any pixel in [x0, x1) x [y0, y1) may be visible; whether every
    // pixel there is surely opaque (pixels outside the image are not).
    bool MayShow(int x0, int y0, int x1, int y1) const;
    bool SurelyHides(int x0, int y0, int x1, int y1) const;
    // Both at once, for the price of one.
    void Cover(int x0, int y0, int x1, int y1, bool* may_show, bool* surely_hides) const;
};

// Decodes a device-independent bitmap without file header: a 40-byte
// BITMAPINFOHEADER, uncompressed, 8 bits with a palette or 24 bits, rows
// bottom-up (or top-down for a negative height). False with a reason on any
// malformed or unsupported field.
bool DecodeDib(const uint8_t* data, size_t size, BitmapImage* image, std::string* error);

// A new ARGB32 surface, or null when cairo refuses the size.
SurfacePtr NewSurface(int width, int height);
// A new surface holding the pixels of `surface`, which may change on.
SurfacePtr CopySurface(cairo_surface_t* surface);
