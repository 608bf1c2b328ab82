// The pointer disc: a dark disc about its pivot with a raised hub, a wedge
// window open to the right through which the Mach card shows, the white
// pointer bar on the pivot's row and, beyond the rim, the white diamond.
#include "gauges/speed_dial/dial_geometry.h"
#include "tools/dial_art/dial_images.h"
#include "tools/dial_art/drawing.h"

namespace {

const double px = PixelCentre(kDiscPivotX);
const double py = PixelCentre(kDiscPivotY);

// Bearing (clockwise from up) to cairo's angle (clockwise from the x axis).
double CairoAngle(double bearing) { return (bearing - 90.0) * kPi / 180.0; }

// The window: from the hub out past the rim, between its two bearings.
void WindowPath(cairo_t* cr, double inner, double outer) {
    cairo_new_path(cr);
    cairo_arc(cr, px, py, outer, CairoAngle(kWindowFirstBearing), CairoAngle(kWindowLastBearing));
    cairo_arc_negative(cr, px, py, inner, CairoAngle(kWindowLastBearing), CairoAngle(kWindowFirstBearing));
    cairo_close_path(cr);
}

void DrawDisc(cairo_t* cr) {
    cairo_pattern_t* shade = cairo_pattern_create_radial(px - 20, py - 25, 10, px, py, kDiscRadius);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, 0.27, 0.28, 0.29);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, 0.17, 0.17, 0.18);
    cairo_new_path(cr);
    cairo_arc(cr, px, py, kDiscRadius, 0, 2 * kPi);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    // A fine light rim so the disc's edge reads against the face.
    cairo_arc(cr, px, py, kDiscRadius - 0.8, 0, 2 * kPi);
    cairo_set_line_width(cr, 1.2);
    SetRgb(cr, 92, 94, 98);
    cairo_stroke(cr);
}

void CutWindow(cairo_t* cr) {
    // A light edge along the window's sides, then the window itself cleared
    // to pure black so that the card beneath shows.
    WindowPath(cr, kDiscHubRadius, kDiscRadius - 1.5);
    cairo_set_line_width(cr, 2.4);
    SetRgb(cr, 104, 106, 110);
    cairo_stroke(cr);
    WindowPath(cr, kDiscHubRadius, kDiscRadius + 4.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void DrawHub(cairo_t* cr) {
    cairo_pattern_t* metal = cairo_pattern_create_linear(px - 15, py - 15, px + 15, py + 15);
    cairo_pattern_add_color_stop_rgb(metal, 0.0, 0.50, 0.51, 0.53);
    cairo_pattern_add_color_stop_rgb(metal, 1.0, 0.22, 0.22, 0.23);
    cairo_new_path(cr);
    cairo_arc(cr, px, py, kDiscHubRadius, 0, 2 * kPi);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(metal);
    SetRgb(cr, 20, 20, 21);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, px, py, kDiscHubRadius - 6.0, 0, 2 * kPi);
    SetRgb(cr, 48, 49, 51);
    cairo_fill(cr);
}

void DrawPointer(cairo_t* cr) {
    SetRgb(cr, 246, 246, 242);
    // The bar: full height up to where it tapers to its point.
    const double top = kBarTopRow, bottom = kBarBottomRow + 1.0, mid = (top + bottom) / 2;
    const double tip = kBarTipColumn + 1.0;
    const double taper = 12.0;
    cairo_new_path(cr);
    cairo_move_to(cr, kBarFirstColumn, top);
    cairo_line_to(cr, tip - taper, top);
    cairo_line_to(cr, tip, mid);
    cairo_line_to(cr, tip - taper, bottom);
    cairo_line_to(cr, kBarFirstColumn, bottom);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The diamond, on the same line beyond the rim.
    const double left = kDiamondFirstColumn, right = kDiamondLastColumn + 1.0;
    const double dtop = kDiamondTopRow, dbottom = kDiamondBottomRow + 1.0, dmid = (dtop + dbottom) / 2;
    cairo_move_to(cr, left, dmid);
    cairo_line_to(cr, (left + right) / 2, dtop);
    cairo_line_to(cr, right, dmid);
    cairo_line_to(cr, (left + right) / 2, dbottom);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void DrawLegends(cairo_t* cr) {
    SetRgb(cr, 226, 226, 220);
    UseDialFont(cr, 10.0);
    TextCentredAt(cr, "MACH", px + 41.0, py - 47.0);
    TextCentredAt(cr, "NO.", px + 41.0, py + 48.0);
}

void MarkPivot(cairo_t* cr) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, kDiscPivotX, kDiscPivotY, 1, 1);
    SetRgb(cr, 40, 40, 40);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

}  // namespace

RgbImage DrawPointerDisc() {
    Canvas canvas(kDiscWidth, kDiscHeight);
    cairo_t* cr = canvas.cr();
    DrawDisc(cr);
    CutWindow(cr);
    DrawHub(cr);
    DrawLegends(cr);
    DrawPointer(cr);
    MarkPivot(cr);
    return FromCairo(canvas.surface());
}
