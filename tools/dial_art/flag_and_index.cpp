// The small images: the yellow index pointer and the two states of the OFF flag.
#include "gauges/speed_dial/dial_geometry.h"
#include "tools/dial_art/dial_images.h"
#include "tools/dial_art/drawing.h"

RgbImage DrawIndexPointer() {
    Canvas canvas(kIndexWidth, kIndexHeight);
    cairo_t* cr = canvas.cr();
    // The triangle points right along the pivot's row; its tip reaches into
    // the tip column. The shaft to the pivot stays pure black.
    const double mid = PixelCentre(kIndexPivotY);
    const double base = kIndexTriangleFirstColumn, tip = kIndexTipColumn + 1.0;
    cairo_move_to(cr, base, mid - 4.0);
    cairo_line_to(cr, tip, mid);
    cairo_line_to(cr, base, mid + 4.0);
    cairo_close_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, mid - 4.0, 0, mid + 4.0);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, 1.00, 0.88, 0.25);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, 0.85, 0.62, 0.02);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    RgbImage image = FromCairo(canvas.surface());
    image.at(kIndexPivotX, kIndexPivotY) = Rgb(64, 64, 64);
    return image;
}

RgbImage DrawOffFlag() {
    Canvas canvas(kFlagWidth, kFlagHeight);
    cairo_t* cr = canvas.cr();
    // A red band, slanted at its left end and along its top edge; its lower
    // right corner lies under the Mach card and the disc.
    const double left = kFlagBlankColumns;
    cairo_move_to(cr, left, kFlagHeight);
    cairo_line_to(cr, left + 8.0, 8.0);
    cairo_line_to(cr, kFlagWidth, 0.0);
    cairo_line_to(cr, kFlagWidth, kFlagHeight);
    cairo_close_path(cr);
    cairo_pattern_t* red = cairo_pattern_create_linear(0, 0, 0, kFlagHeight);
    cairo_pattern_add_color_stop_rgb(red, 0.0, 0.86, 0.14, 0.10);
    cairo_pattern_add_color_stop_rgb(red, 1.0, 0.62, 0.06, 0.05);
    cairo_set_source(cr, red);
    cairo_fill(cr);
    cairo_pattern_destroy(red);
    SetRgb(cr, 250, 250, 246);
    UseDialFont(cr, 14.0);
    TextCentredAt(cr, "OFF", 32.0, 18.5);
    return FromCairo(canvas.surface());
}

RgbImage DrawOffFlagHidden() {
    RgbImage image;
    image.width = kFlagWidth;
    image.height = kFlagHeight;
    image.pixels.assign(static_cast<size_t>(kFlagWidth) * kFlagHeight, 0);
    // Three nearly black pixels, so that the state is a real image that shows nothing.
    for (int x = kFlagWidth - 3; x < kFlagWidth; ++x) image.at(x, 0) = Rgb(10, 1, 1);
    return image;
}
