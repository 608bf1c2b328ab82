// Compositing through pixman directly: one call per element with the frame
// clipped to a region, where cairo would make one call per rectangle of
// the clip. The pixels come out as cairo's: the same library, the same
// bilinear filter, the same transform.
#pragma once

#include <cairo.h>

#include "host/elements/gauge_element.h"

// Draws the element OVER the frame within `where` (gauge coordinates), the
// gauge's top-left corner at (x, y) on the frame.
void CompositeElement(cairo_surface_t* frame, int x, int y, const GaugeElement& element, const cairo_region_t* where);

// Copies `source` (the gauge's size) onto the frame within `where`.
void CopyRegion(cairo_surface_t* frame, int x, int y, cairo_surface_t* source, const cairo_region_t* where);
