#include "host/element_drawing.h"

#include <algorithm>
#include <cmath>

#include "panel/gauge_records.h"

const BitmapImage* ShownImage(const GaugeElement& element) {
    if (element.hidden || element.images.empty()) return nullptr;
    size_t index = element.type == ELEMENT_ICON ? element.state : 0;
    if (index >= element.images.size()) return nullptr;
    const BitmapImage& image = element.images[index];
    return image.surface ? &image : nullptr;
}

namespace {

bool Turned(const GaugeElement& element) { return element.type == ELEMENT_NEEDLE && element.angle != 0.0; }

void ToGauge(const GaugeElement& element, cairo_matrix_t* m) {
    cairo_matrix_init_translate(m, element.position_x, element.position_y);
    if (Turned(element)) cairo_matrix_rotate(m, element.angle * M_PI / 180.0);
    cairo_matrix_translate(m, -element.pivot_x, -element.pivot_y);
}

}  // namespace

PixelBox ElementBox(const GaugeElement& element) {
    const BitmapImage* image = ShownImage(element);
    if (image == nullptr) return {};
    cairo_matrix_t m;
    ToGauge(element, &m);
    double xs[4] = {0, static_cast<double>(image->width), 0, static_cast<double>(image->width)};
    double ys[4] = {0, 0, static_cast<double>(image->height), static_cast<double>(image->height)};
    double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
        lo_x = std::min(lo_x, xs[i]);
        hi_x = std::max(hi_x, xs[i]);
        lo_y = std::min(lo_y, ys[i]);
        hi_y = std::max(hi_y, ys[i]);
    }
    // One pixel of margin for the bilinear filter's reach.
    int margin = Turned(element) ? 1 : 0;
    return {static_cast<int>(std::floor(lo_x)) - margin, static_cast<int>(std::floor(lo_y)) - margin,
            static_cast<int>(std::ceil(hi_x)) + margin, static_cast<int>(std::ceil(hi_y)) + margin};
}

void DrawElement(cairo_t* cr, const GaugeElement& element) {
    const BitmapImage* image = ShownImage(element);
    if (image == nullptr) return;
    cairo_save(cr);
    cairo_matrix_t m;
    ToGauge(element, &m);
    cairo_transform(cr, &m);
    cairo_set_source_surface(cr, image->surface.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
}
