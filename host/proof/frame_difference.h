// How two frames differ, pixel by pixel, and a picture that shows where.
#pragma once

#include <cairo.h>

#include <cstddef>

#include "host/elements/bitmap_image.h"

struct PixelDifference {
    int largest = 0;     // largest difference of any colour channel, 0 to 255
    int x = -1, y = -1;  // the first pixel (row by row) with that difference
    size_t beyond = 0;   // pixels differing by more than the tolerance
};

// Over the area both frames cover (ARGB32, opaque).
PixelDifference CompareFrames(cairo_surface_t* a, cairo_surface_t* b, int tolerance);

// The difference view: A's frame dimmed to grey, each differing pixel red
// (a difference of 1) through yellow (64 and more), so the smallest
// difference shows; a ring marks (mark_x, mark_y) when it is on the frame.
SurfacePtr DifferenceView(cairo_surface_t* a, cairo_surface_t* b, int mark_x, int mark_y);
