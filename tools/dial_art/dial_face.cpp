// The dial face: a metal bezel ring, a dark face with a darker inner disc
// where the pointer disc turns, and the knots scale with its numerals.
#include <cmath>
#include <cstring>

#include "gauges/speed_dial/dial_geometry.h"
#include "tools/dial_art/dial_images.h"
#include "tools/dial_art/drawing.h"
#include "tools/dial_art/knots_scale.h"

namespace {

const double cx = PixelCentre(kDialCentreX);
const double cy = PixelCentre(kDialCentreY);

void Circle(cairo_t* cr, double radius) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
}

void DrawBezel(cairo_t* cr) {
    // Brushed metal lit from the upper left, with a bevel that falls away
    // towards the face.
    cairo_pattern_t* metal = cairo_pattern_create_linear(cx - 100, cy - 120, cx + 100, cy + 120);
    cairo_pattern_add_color_stop_rgb(metal, 0.0, 0.60, 0.61, 0.63);
    cairo_pattern_add_color_stop_rgb(metal, 0.5, 0.36, 0.37, 0.39);
    cairo_pattern_add_color_stop_rgb(metal, 1.0, 0.20, 0.21, 0.22);
    Circle(cr, kBezelOuterRadius);
    cairo_set_source(cr, metal);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);

    cairo_pattern_t* bevel = cairo_pattern_create_linear(cx - 100, cy - 120, cx + 100, cy + 120);
    cairo_pattern_add_color_stop_rgb(bevel, 0.0, 0.16, 0.16, 0.17);
    cairo_pattern_add_color_stop_rgb(bevel, 1.0, 0.50, 0.51, 0.53);
    Circle(cr, kBezelInnerRadius + 2.0);
    cairo_set_source(cr, bevel);
    cairo_fill(cr);
    cairo_pattern_destroy(bevel);
}

void DrawFace(cairo_t* cr) {
    cairo_pattern_t* face = cairo_pattern_create_radial(cx, cy, kInnerDiscRadius, cx, cy, kBezelInnerRadius);
    cairo_pattern_add_color_stop_rgb(face, 0.0, 0.20, 0.20, 0.21);
    cairo_pattern_add_color_stop_rgb(face, 1.0, 0.16, 0.16, 0.17);
    Circle(cr, kBezelInnerRadius);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);

    Circle(cr, kInnerDiscRadius);
    SetRgb(cr, 30, 30, 32);
    cairo_fill_preserve(cr);
    SetRgb(cr, 22, 22, 23);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

struct TickStyle {
    double length;
    double width;
};

TickStyle StyleOf(GraduationKind kind) {
    switch (kind) {
        case GraduationKind::Long: return {15.0, 2.6};
        case GraduationKind::Medium: return {11.0, 2.0};
        case GraduationKind::Short: break;
    }
    return {7.0, 1.3};
}

void DrawScale(cairo_t* cr) {
    const double numeral_inset = 27.0;  // from a long graduation's outer end to its numeral's centre
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (const Graduation& g : KnotsGraduations()) {
        const ScaleDirection d = KnotsDirection(g.knots);
        const TickStyle style = StyleOf(g.kind);
        // The outer end reaches just past the calibration radius, so that a
        // calibration point's own pixel lies inside its graduation.
        const double outer = d.radius + 0.8;
        const double inner = d.radius - style.length;
        const double dx = BearingX(d.bearing), dy = BearingY(d.bearing);
        cairo_move_to(cr, cx + outer * dx, cy + outer * dy);
        cairo_line_to(cr, cx + inner * dx, cy + inner * dy);
        cairo_set_line_width(cr, style.width);
        SetRgb(cr, 238, 238, 232);
        cairo_stroke(cr);
        if (g.numeral != nullptr) {
            UseDialFont(cr, std::strlen(g.numeral) > 1 ? 15.0 : 18.0);
            const double r = d.radius - numeral_inset;
            TextCentredAt(cr, g.numeral, cx + r * dx, cy + r * dy);
        }
    }
}

void DrawLegend(cairo_t* cr) {
    SetRgb(cr, 238, 238, 232);
    UseDialFont(cr, 11.0);
    TextCentredAt(cr, "KNOTS", cx, cy - 103.0);
    UseDialFont(cr, 9.5);
    TextCentredAt(cr, "x100", cx, cy - 91.0);
}

}  // namespace

RgbImage DrawDialFace() {
    Canvas canvas(kFaceWidth, kFaceHeight);
    cairo_t* cr = canvas.cr();
    DrawBezel(cr);
    DrawFace(cr);
    DrawScale(cr);
    DrawLegend(cr);
    return FromCairo(canvas.surface());
}
