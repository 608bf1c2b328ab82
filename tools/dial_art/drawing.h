// Small drawing helpers shared by the dial's images: a cairo canvas in pixel
// coordinates, colours, directions by bearing, and text placed by its ink.
#pragma once

#include <cairo.h>

#include <string>

inline constexpr double kPi = 3.14159265358979323846;

// A transparent ARGB canvas; what stays transparent ends up pure black.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// The centre of pixel column or row `p`: cairo puts pixel p between p and p + 1.
inline double PixelCentre(int p) { return p + 0.5; }

void SetRgb(cairo_t* cr, int red, int green, int blue);

// Unit direction of a bearing (degrees clockwise from straight up) in image
// coordinates, where y grows downward.
double BearingX(double bearing);
double BearingY(double bearing);

// The font every legend and numeral uses: loaded from its file, so that the
// artwork does not depend on what the machine's font matching picks.
void LoadDialFont(const std::string& path);
void UseDialFont(cairo_t* cr, double size);

// Draws `text` so that the centre of its ink lies at (x, y).
void TextCentredAt(cairo_t* cr, const char* text, double x, double y);
// Draws `text` with the right edge of its ink at x and its ink centred on y.
void TextRightAlignedAt(cairo_t* cr, const char* text, double x, double y);
