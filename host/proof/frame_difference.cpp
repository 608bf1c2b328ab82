/*
 * Compares two frames over the area they share and draws where they differ. CompareFrames gives
 * the numbers, DifferenceView the picture; both go through Row and ChannelDifference, so a pixel
 * that counts as different in one is coloured in the other. A difference in size is not reported,
 * as only the common width and height are visited.
 */
#include "host/proof/frame_difference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t* Row(cairo_surface_t* frame, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame) +
                                             static_cast<size_t>(y) * cairo_image_surface_get_stride(frame));
}

// The largest of the four byte differences, not their sum: 0xff102030 against 0xff142038 differs
// by 4 and by 8, which gives 8.
int ChannelDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return largest;
}

int CommonWidth(cairo_surface_t* a, cairo_surface_t* b) {
    return std::min(cairo_image_surface_get_width(a), cairo_image_surface_get_width(b));
}
int CommonHeight(cairo_surface_t* a, cairo_surface_t* b) {
    return std::min(cairo_image_surface_get_height(a), cairo_image_surface_get_height(b));
}

}  // namespace

// The tolerance governs only the count. With a tolerance of 2, a lone difference of 1 leaves
// `beyond` at 0 but still sets `largest` to 1 and its position. Identical frames leave the
// position at -1, -1.
PixelDifference CompareFrames(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    PixelDifference found;
    const int width = CommonWidth(a, b), height = CommonHeight(a, b);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row_a = Row(a, y);
        const uint32_t* row_b = Row(b, y);
        if (std::memcmp(row_a, row_b, static_cast<size_t>(width) * 4) == 0) continue;  // the usual case
        for (int x = 0; x < width; ++x) {
            if (row_a[x] == row_b[x]) continue;
            const int difference = ChannelDifference(row_a[x], row_b[x]);
            if (difference > tolerance) ++found.beyond;
            // Strictly greater, so that of several equal differences the first one met stays.
            if (difference > found.largest) {
                found.largest = difference;
                found.x = x;
                found.y = y;
            }
        }
    }
    return found;
}

SurfacePtr DifferenceView(cairo_surface_t* a, cairo_surface_t* b, int mark_x, int mark_y) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int width = CommonWidth(a, b), height = CommonHeight(a, b);
    SurfacePtr view = NewSurface(width, height);
    cairo_surface_flush(view.get());
    for (int y = 0; y < height; ++y) {
        const uint32_t* row_a = Row(a, y);
        const uint32_t* row_b = Row(b, y);
        uint32_t* out = const_cast<uint32_t*>(Row(view.get(), y));
        for (int x = 0; x < width; ++x) {
            const int difference = ChannelDifference(row_a[x], row_b[x]);
            if (difference > 0) {
                // A difference of 1 gives green 4, 63 gives 252, and from 64 on it is held at 255,
                // which with full red is yellow.
                const uint32_t green = static_cast<uint32_t>(std::min(255, difference * 4));
                out[x] = 0xffff0000u | green << 8;
                continue;
            }
            const uint32_t p = row_a[x];
            // The weights 3, 6 and 1 add up to 10, so dividing by 30 leaves a third of the
            // brightness: white becomes 85.
            const uint32_t grey = (((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff)) / 30;  // a third
            out[x] = 0xff000000u | grey << 16 | grey << 8 | grey;
        }
    }
    // Cairo must be told of pixels written directly before it draws the ring over them.
    cairo_surface_mark_dirty(view.get());
    if (mark_x >= 0 && mark_y >= 0 && mark_x < width && mark_y < height) {
        cairo_t* cr = cairo_create(view.get());
        cairo_set_source_rgb(cr, 0.2, 0.9, 1.0);
        cairo_set_line_width(cr, 2);
        cairo_arc(cr, mark_x + 0.5, mark_y + 0.5, 9, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_destroy(cr);
    }
    return view;
}
