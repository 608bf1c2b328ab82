// Drawing one element with cairo: its bitmap placed with the pivot on the
// element's position, turned about the pivot by its angle (bilinear filter).
#pragma once

#include <cairo.h>

#include "host/gauge_element.h"

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The image the element shows now, or null when it shows nothing.
const BitmapImage* ShownImage(const GaugeElement& element);

// Pixels the element may touch, in gauge coordinates (empty when hidden).
PixelBox ElementBox(const GaugeElement& element);

// Draws the element OVER what `cr` holds, in gauge coordinates.
void DrawElement(cairo_t* cr, const GaugeElement& element);
