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

struct BitmapImage {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    SurfacePtr surface;  // ARGB32, premultiplied; pure black has alpha 0
};

// Decodes a device-independent bitmap without file header: a 40-byte
// BITMAPINFOHEADER, uncompressed, 8 bits with a palette or 24 bits, rows
// bottom-up (or top-down for a negative height). False with a reason on any
// malformed or unsupported field.
bool DecodeDib(const uint8_t* data, size_t size, BitmapImage* image, std::string* error);

// A new ARGB32 surface, or null when cairo refuses the size.
SurfacePtr NewSurface(int width, int height);
