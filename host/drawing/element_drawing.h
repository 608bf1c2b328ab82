// Where one element lies: its bitmap placed with the pivot on the element's
// position, turned about the pivot by its angle, and the cells where it
// shows and where it hides what lies under it.
#pragma once

#include <cairo.h>

#include <vector>

#include "host/elements/gauge_element.h"

// The image the element shows now, or null when it shows nothing.
const BitmapImage* ShownImage(const GaugeElement& element);

// Image pixel -> gauge pixel: the drawn pivot (DrawnPivot) on the position,
// turned by the angle. Every box and area below follows from it.
void ElementMatrix(const GaugeElement& element, cairo_matrix_t* m);

// Pixels the element may touch, in gauge coordinates (empty when hidden).
PixelBox ElementBox(const GaugeElement& element);

// Where an element shows anything, and where it hides everything under it,
// in cells of kAreaCell gauge pixels, within the gauge's bounds. Lets the
// renderer draw a turned needle only where it shows, and skip what lies
// under an opaque one. The ends of each run of cells are refined by columns
// of kAreaColumn pixels.
constexpr int kAreaCell = 8;
constexpr int kAreaColumn = 2;
struct ElementArea {
    std::vector<cairo_rectangle_int_t> shows;
    std::vector<cairo_rectangle_int_t> hides;
};
void ComputeElementArea(const GaugeElement& element, int gauge_width, int gauge_height, ElementArea* area);
