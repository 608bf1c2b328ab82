// The Mach card: a near-black disc with a Mach scale at its rim, clockwise
// from 0 at the top, 150 degrees per Mach. Numerals run along the radius so
// that each reads upright when turned to 3 o'clock, where the disc's window is.
#include <cmath>
#include <cstdio>

#include "gauges/speed_dial/dial_geometry.h"
#include "tools/dial_art/dial_images.h"
#include "tools/dial_art/drawing.h"

namespace {

const double cx = PixelCentre(kCardCentreX);
const double cy = PixelCentre(kCardCentreY);
constexpr double kDegreesPerMach = 360.0 / kCardFullTurnMach;
constexpr double kDashOuter = 83.0, kDashInner = 73.0;
constexpr double kDotRadius = 79.0;
constexpr double kNumeralEnd = 69.0;  // numerals end just inside the dashes

// "0.", ".2" ... ".8", then "1.0" ... "2.2", as a Mach card writes them.
void NumeralText(int tenths, char* out, size_t size) {
    if (tenths == 0)
        std::snprintf(out, size, "0.");
    else if (tenths < 10)
        std::snprintf(out, size, ".%d", tenths);
    else
        std::snprintf(out, size, "%d.%d", tenths / 10, tenths % 10);
}

void DrawFace(cairo_t* cr) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, kCardRadius, 0, 2 * kPi);
    SetRgb(cr, kCardFaceRed, kCardFaceGreen, kCardFaceBlue);
    cairo_fill(cr);
}

void DrawScale(cairo_t* cr) {
    const int last_tenth = static_cast<int>(std::lround(kCardLastMach * 10));
    SetRgb(cr, 236, 236, 230);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int tenth = 0; tenth <= last_tenth; ++tenth) {
        const double bearing = tenth / 10.0 * kDegreesPerMach;
        const double dx = BearingX(bearing), dy = BearingY(bearing);
        cairo_move_to(cr, cx + kDashOuter * dx, cy + kDashOuter * dy);
        cairo_line_to(cr, cx + kDashInner * dx, cy + kDashInner * dy);
        cairo_set_line_width(cr, 1.8);
        cairo_stroke(cr);
        if (tenth < last_tenth) {
            const double half = bearing + kDegreesPerMach / 20.0;
            cairo_new_path(cr);
            cairo_arc(cr, cx + kDotRadius * BearingX(half), cy + kDotRadius * BearingY(half), 1.3, 0, 2 * kPi);
            cairo_fill(cr);
        }
        if (tenth % 2 == 0) {
            char text[8];
            NumeralText(tenth, text, sizeof text);
            // Written as it reads at 3 o'clock, then turned to its bearing.
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, (bearing - 90.0) * kPi / 180.0);
            UseDialFont(cr, 15.0);
            TextRightAlignedAt(cr, text, kNumeralEnd, 0.0);
            cairo_restore(cr);
        }
    }
}

}  // namespace

RgbImage DrawMachCard() {
    Canvas canvas(kCardSize, kCardSize);
    cairo_t* cr = canvas.cr();
    DrawFace(cr);
    DrawScale(cr);
    RgbImage image = FromCairo(canvas.surface());
    // The small light centre mark, one pixel.
    image.at(kCardMarkX, kCardMarkY) = Rgb(210, 210, 204);
    return image;
}
