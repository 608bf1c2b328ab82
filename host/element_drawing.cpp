/*
 * Places one element's bitmap and draws it through cairo, and works out which pixels it touches,
 * shows on and covers. ShownImage comes first everywhere: when it gives null, the boxes and areas
 * are empty and nothing is drawn. ElementMatrix is the one source of placement, so the bounding
 * box, the cell probing (through its inverse) and the drawing agree with each other.
 */
#include "host/element_drawing.h"

#include <algorithm>
#include <cmath>

#include "panel/gauge_records.h"

// Only icons pick their image by state; other types use the first. The pointer leads into
// element.images, so it lasts only while that vector is left unchanged.
const BitmapImage* ShownImage(const GaugeElement& element) {
    if (element.hidden || element.images.empty()) return nullptr;
    size_t index = element.type == ELEMENT_ICON ? element.state : 0;
    if (index >= element.images.size()) return nullptr;
    const BitmapImage& image = element.images[index];
    return image.surface ? &image : nullptr;
}

namespace {

bool Turned(const GaugeElement& element) { return element.type == ELEMENT_NEEDLE && element.angle != 0.0; }

}  // namespace

// Cairo applies the last call first: pivot to the origin, then the turn, then the move to the
// position. With position (100, 100), pivot (5, 40) and 90 degrees, image point (5, 0) becomes (0,
// -40), then (40, 0), then (140, 100).
void ElementMatrix(const GaugeElement& element, cairo_matrix_t* m) {
    cairo_matrix_init_translate(m, element.position_x, element.position_y);
    if (Turned(element)) cairo_matrix_rotate(m, element.angle * M_PI / 180.0);
    cairo_matrix_translate(m, -element.pivot_x, -element.pivot_y);
}

namespace {

// Bounding box of an image rectangle once placed, with one pixel of margin
// for the bilinear filter's reach when turned.
PixelBox PlacedBox(const GaugeElement& element, const cairo_matrix_t& m, const PixelBox& r) {
    // A turned rectangle has its extremes at its corners, so four points are enough. Rounding goes
    // outwards: a turned span of 10.2 to 20.3 becomes 10 to 21, then 9 to 22 with the margin.
    double xs[4] = {double(r.x0), double(r.x1), double(r.x0), double(r.x1)};
    double ys[4] = {double(r.y0), double(r.y0), double(r.y1), double(r.y1)};
    double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
        lo_x = std::min(lo_x, xs[i]);
        hi_x = std::max(hi_x, xs[i]);
        lo_y = std::min(lo_y, ys[i]);
        hi_y = std::max(hi_y, ys[i]);
    }
    int margin = Turned(element) ? 1 : 0;
    return {static_cast<int>(std::floor(lo_x)) - margin, static_cast<int>(std::floor(lo_y)) - margin,
            static_cast<int>(std::ceil(hi_x)) + margin, static_cast<int>(std::ceil(hi_y)) + margin};
}

}  // namespace

PixelBox ElementBox(const GaugeElement& element) {
    const BitmapImage* image = ShownImage(element);
    if (image == nullptr) return {};
    cairo_matrix_t m;
    ElementMatrix(element, &m);
    return PlacedBox(element, m, {0, 0, image->width, image->height});
}

void ComputeElementArea(const GaugeElement& element, int gauge_width, int gauge_height, ElementArea* area) {
    area->shows.clear();
    area->hides.clear();
    const BitmapImage* image = ShownImage(element);
    if (image == nullptr) return;
    PixelBox box = ElementBox(element);
    // A box wholly off the gauge comes out reversed, such as -30..-10 becoming 0..-10, and leaves
    // both lists empty.
    box = {std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, gauge_width), std::min(box.y1, gauge_height)};
    if (box.empty()) return;
    cairo_matrix_t to_image;
    ElementMatrix(element, &to_image);
    cairo_matrix_invert(&to_image);
    // Cells on a grid anchored at the box, merged into runs along each row.
    for (int y0 = box.y0; y0 < box.y1; y0 += kAreaCell) {
        int y1 = std::min(y0 + kAreaCell, box.y1);
        int show_from = -1, hide_from = -1;
        // Runs one step past the box, where shows and hides stay false, so that runs still open
        // get closed. For a box from 3 to 20 the cells start at 3, 11 and 19; the step at 27 ends
        // the run at min(27, 20), giving width 17.
        for (int x0 = box.x0;; x0 += kAreaCell) {
            bool shows = false, hides = false;
            int x1 = std::min(x0 + kAreaCell, box.x1);
            if (x0 < box.x1) {
                // The image pixels the bilinear filter reads for the cell's
                // pixel centres, one pixel wider for rounding: the cell's
                // centre mapped into the image, plus the cell's half extent
                // turned (the same for every cell of a row but the last).
                double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
                // Measured between the outer pixel centres, hence the -1: a cell 8 wide reaches
                // 3.5 each way from its centre.
                double hw = 0.5 * (x1 - x0 - 1), hh = 0.5 * (y1 - y0 - 1);
                double sx = to_image.xx * cx + to_image.xy * cy + to_image.x0;
                double sy = to_image.yx * cx + to_image.yy * cy + to_image.y0;
                // Absolute values make the two half extents add up whatever the signs of the turn,
                // giving the upright box around the turned cell.
                double ex = std::fabs(to_image.xx) * hw + std::fabs(to_image.xy) * hh;
                double ey = std::fabs(to_image.yx) * hw + std::fabs(to_image.yy) * hh;
                // An unturned image at the origin and cell 0 to 8 give sx = 4 and ex = 3.5, so the
                // range is -1 to 10. It can reach past the image's edges.
                int sx0 = static_cast<int>(std::floor(sx - ex - 0.5)) - 1;
                int sy0 = static_cast<int>(std::floor(sy - ey - 0.5)) - 1;
                int sx1 = static_cast<int>(std::floor(sx + ex - 0.5)) + 3;
                int sy1 = static_cast<int>(std::floor(sy + ey - 0.5)) + 3;
                shows = image->MayShow(sx0, sy0, sx1, sy1);
                // Tested only where the cell shows, so every hides run lies within a shows run.
                hides = shows && image->SurelyHides(sx0, sy0, sx1, sy1);
            }
            if (shows && show_from < 0) show_from = x0;
            if (!shows && show_from >= 0) {
                area->shows.push_back({show_from, y0, std::min(x0, box.x1) - show_from, y1 - y0});
                show_from = -1;
            }
            if (hides && hide_from < 0) hide_from = x0;
            if (!hides && hide_from >= 0) {
                area->hides.push_back({hide_from, y0, std::min(x0, box.x1) - hide_from, y1 - y0});
                hide_from = -1;
            }
            if (x0 >= box.x1) break;
        }
    }
}

void DrawElement(cairo_t* cr, const GaugeElement& element) {
    const BitmapImage* image = ShownImage(element);
    if (image == nullptr) return;
    cairo_save(cr);
    cairo_matrix_t m;
    ElementMatrix(element, &m);
    // Must precede setting the source, which is fixed to the coordinates in force at that moment.
    cairo_transform(cr, &m);
    cairo_set_source_surface(cr, image->surface.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
}

void DrawElementIn(cairo_t* cr, const GaugeElement& element, const cairo_region_t* where) {
    int rects = cairo_region_num_rectangles(where);
    if (rects == 0 || ShownImage(element) == nullptr) return;
    cairo_save(cr);
    // All rectangles join one path and so one clip, narrowing any clip the caller has set. The
    // path is not part of what cairo_save keeps, so the context must arrive without one, or it
    // would add to the clip.
    for (int i = 0; i < rects; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(where, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    DrawElement(cr, element);
    cairo_restore(cr);
}
