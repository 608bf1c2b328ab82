// Drawing a placed (and possibly turned) bitmap OVER a frame with a bilinear
// filter, pixel by pixel and independent of the clip: each frame pixel is
// worked out from its own position alone, so a needle redrawn through any
// region gives exactly the pixels a whole redraw gives.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "host/elements/bitmap_image.h"

// Blends `image` OVER the pixels of `rect` (frame coordinates, inside the
// frame) of a premultiplied ARGB frame `dest` with `dest_stride` pixels a
// row; `to_image` maps frame coordinates to image coordinates.
void BlendImage(uint32_t* dest, int dest_stride, const cairo_rectangle_int_t& rect, const BitmapImage& image,
                const cairo_matrix_t& to_image);
