// Putting elements onto the frame within a region: each element by the
// bilinear blend, which works each pixel out on its own, so the region
// never changes a pixel's value; the underlay by pixman's copy, one call
// for the whole region.
#pragma once

#include <cairo.h>

#include "host/elements/gauge_element.h"

// Draws the element OVER the frame within `where` (gauge coordinates), the
// gauge's top-left corner at (x, y) on the frame.
void CompositeElement(cairo_surface_t* frame, int x, int y, const GaugeElement& element, const cairo_region_t* where);

// Copies `source` (the gauge's size) onto the frame within `where`.
void CopyRegion(cairo_surface_t* frame, int x, int y, cairo_surface_t* source, const cairo_region_t* where);
