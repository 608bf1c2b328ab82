/*
 * Writes straight into the frame's pixel memory, leaving cairo's drawing calls out. Elements go
 * rectangle by rectangle to BlendImage with a frame-to-image matrix, while the plain copy wraps
 * both surfaces for pixman and lets a clip do the selecting. Both paths shift the region from
 * gauge to frame coordinates by (x, y), flush cairo before touching the memory and mark the frame
 * dirty afterwards.
 */
#include "host/drawing/frame_compositing.h"

#include <pixman.h>

#include <algorithm>
#include <vector>

#include "host/drawing/bilinear_blend.h"
#include "host/drawing/element_drawing.h"

namespace {

// The pixman image borrows the surface's memory, so the surface must outlive it and unref frees
// only the wrapper.
pixman_image_t* Wrap(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, cairo_image_surface_get_width(surface),
                                    cairo_image_surface_get_height(surface),
                                    reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
                                    cairo_image_surface_get_stride(surface));
}

// The region moved onto the frame, as the frame's clip.
bool SetClip(pixman_image_t* frame, int x, int y, const cairo_region_t* where, pixman_box32_t* extents) {
    int n = cairo_region_num_rectangles(where);
    // An empty region leaves extents unset, so the caller must not read them after false.
    if (n == 0) return false;
    std::vector<pixman_box32_t> boxes(n);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(where, i, &r);
        boxes[i] = {x + r.x, y + r.y, x + r.x + r.width, y + r.y + r.height};
    }
    pixman_region32_t clip;
    pixman_region32_init_rects(&clip, boxes.data(), n);
    *extents = *pixman_region32_extents(&clip);
    pixman_image_set_clip_region32(frame, &clip);
    // The image keeps its own copy of the clip, and extents was copied by value, so the region can
    // go.
    pixman_region32_fini(&clip);
    return true;
}

}  // namespace

void CompositeElement(cairo_surface_t* frame, int x, int y, const GaugeElement& element, const cairo_region_t* where) {
    const BitmapImage* image = ShownImage(element);
    if (image == nullptr) return;
    // Frame pixel -> image pixel: the inverse of placing the image.
    cairo_matrix_t to_frame, shift, to_image;
    ElementMatrix(element, &to_frame);
    cairo_matrix_init_translate(&shift, x, y);
    // Image to gauge first, then gauge to frame: position (50, 40), pivot (10, 5) and gauge corner
    // (100, 200) put image pixel (0, 0) at (140, 235).
    cairo_matrix_multiply(&to_image, &to_frame, &shift);
    if (cairo_matrix_invert(&to_image) != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_flush(frame);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(frame));
    const int stride = cairo_image_surface_get_stride(frame) / 4;
    const cairo_rectangle_int_t bounds = {0, 0, cairo_image_surface_get_width(frame),
                                          cairo_image_surface_get_height(frame)};
    const int n = cairo_region_num_rectangles(where);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(where, i, &r);
        // BlendImage needs a rectangle inside the frame: with x = -4, columns 0 to 10 of the gauge
        // become 0 to 6 of the frame.
        const int x0 = std::max(r.x + x, bounds.x), y0 = std::max(r.y + y, bounds.y);
        const int x1 = std::min(r.x + x + r.width, bounds.width), y1 = std::min(r.y + y + r.height, bounds.height);
        if (x1 > x0 && y1 > y0) BlendImage(pixels, stride, {x0, y0, x1 - x0, y1 - y0}, *image, to_image);
    }
    cairo_surface_mark_dirty(frame);
}

void CopyRegion(cairo_surface_t* frame, int x, int y, cairo_surface_t* source, const cairo_region_t* where) {
    pixman_image_t* dest = Wrap(frame);
    pixman_box32_t e;
    if (SetClip(dest, x, y, where, &e)) {
        pixman_image_t* from = Wrap(source);
        // The source starts at the extents' corner moved back by (x, y), so gauge pixel (0, 0)
        // lands on frame pixel (x, y).
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, dest, e.x1 - x, e.y1 - y, 0, 0, e.x1, e.y1,
                                 e.x2 - e.x1, e.y2 - e.y1);
        pixman_image_unref(from);
    }
    pixman_image_unref(dest);
    cairo_surface_mark_dirty(frame);
}
