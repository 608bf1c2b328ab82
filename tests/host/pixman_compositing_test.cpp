// The compositor samples a copy of each bitmap inside a transparent border,
// with the edge repeated, instead of the bitmap itself with nothing around
// it: the two must give the same pixels, to the level, at any angle.
#include <gtest/gtest.h>

#include <vector>

#include "host/elements/bitmap_image.h"
#include "host/drawing/pixman_compositing.h"
#include "encoding/little_endian.h"
#include "panel/gauge_records.h"

namespace {

// A 24-bit top-down DIB whose colours change from pixel to pixel and reach
// every edge, with a few pure black (transparent) pixels inside.
BitmapImage PatternImage(int width, int height) {
    size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
    std::vector<uint8_t> b(40 + stride * height, 0);
    WriteLe32At(b, 0, 40);
    WriteLe32At(b, 4, static_cast<uint32_t>(width));
    WriteLe32At(b, 8, static_cast<uint32_t>(-height));
    b[12] = 1;
    b[14] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &b[40 + y * stride + x * 3];
            if ((x * 7 + y * 3) % 11 == 0) continue;  // pure black
            p[0] = static_cast<uint8_t>(40 + x * 9);
            p[1] = static_cast<uint8_t>(200 - y * 13);
            p[2] = static_cast<uint8_t>(x * y * 5);
        }
    BitmapImage image;
    std::string error;
    EXPECT_TRUE(DecodeDib(b.data(), b.size(), &image, &error)) << error;
    return image;
}

std::vector<uint32_t> Composite(const GaugeElement& needle, int size) {
    SurfacePtr frame = NewSurface(size, size);
    cairo_t* cr = cairo_create(frame.get());
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_rectangle_int_t all = {0, 0, size, size};
    cairo_region_t* where = cairo_region_create_rectangle(&all);
    CompositeElement(frame.get(), 0, 0, needle, where);
    cairo_region_destroy(where);
    cairo_surface_flush(frame.get());
    std::vector<uint32_t> pixels;
    for (int y = 0; y < size; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame.get()) +
                                                                y * cairo_image_surface_get_stride(frame.get()));
        pixels.insert(pixels.end(), row, row + size);
    }
    return pixels;
}

TEST(PixmanCompositing, BorderedCopyDrawsAsTheBareImage) {
    GaugeElement needle;
    needle.type = ELEMENT_NEEDLE;
    needle.position_x = 20;
    needle.position_y = 21;
    needle.pivot_x = 6;
    needle.pivot_y = 4;
    needle.images.push_back(PatternImage(23, 9));
    ASSERT_TRUE(needle.images[0].bordered);
    for (double angle : {0.0, 0.3, 45.0, 90.0, 137.25, 180.0, 271.9, 359.5}) {
        needle.angle = angle;
        std::vector<uint32_t> bordered = Composite(needle, 42);
        SurfacePtr kept = std::move(needle.images[0].bordered);
        std::vector<uint32_t> bare = Composite(needle, 42);
        needle.images[0].bordered = std::move(kept);
        EXPECT_EQ(bordered, bare) << angle << " degrees";
    }
}

}  // namespace
