/*
 * Sets up cairo canvases, turns bearings into image directions and places text by the box its ink
 * covers. LoadDialFont keeps one font face for the whole program, and UseDialFont puts it on a
 * context, so they must run in that order before text is drawn. The text functions measure with
 * whatever font and size the context holds at that moment.
 */
#include "tools/dial_art/drawing.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
cairo_font_face_t* dial_font = nullptr;
}  // namespace

Canvas::Canvas(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {
    // This covers the surface as well: a context created on a failed surface carries its error.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "error: cannot create a %dx%d drawing: %s\n", width, height,
                     cairo_status_to_string(cairo_status(cr_)));
        std::exit(1);
    }
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void SetRgb(cairo_t* cr, int red, int green, int blue) {
    cairo_set_source_rgb(cr, red / 255.0, green / 255.0, blue / 255.0);
}

// Bearing 0 gives (0, -1), straight up; bearing 90 gives (1, 0), to the right.
double BearingX(double bearing) { return std::sin(bearing * kPi / 180.0); }
double BearingY(double bearing) { return -std::cos(bearing * kPi / 180.0); }

void LoadDialFont(const std::string& path) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "error: cannot start FreeType\n");
        std::exit(1);
    }
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "error: cannot load the font %s: install fonts-dejavu-core (scripts/setup.sh does)\n",
                     path.c_str());
        std::exit(1);
    }
    // The face and library live as long as the program: cairo keeps using them.
    dial_font = cairo_ft_font_face_create_for_ft_face(face, 0);
}

void UseDialFont(cairo_t* cr, double size) {
    cairo_set_font_face(cr, dial_font);
    cairo_set_font_size(cr, size);
    // Without hinting, glyph shapes and metrics are not snapped to whole pixels.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

void TextCentredAt(cairo_t* cr, const char* text, double x, double y) {
    cairo_text_extents_t ink;
    cairo_text_extents(cr, text, &ink);
    // Text starts at its baseline origin, and the bearings lead from there to the ink's top left
    // corner. For y = 50, y_bearing = -10 and height 10 the baseline lands at 55 and the ink spans
    // 45 to 55.
    cairo_move_to(cr, x - ink.x_bearing - ink.width / 2, y - ink.y_bearing - ink.height / 2);
    cairo_show_text(cr, text);
}

void TextRightAlignedAt(cairo_t* cr, const char* text, double x, double y) {
    cairo_text_extents_t ink;
    cairo_text_extents(cr, text, &ink);
    cairo_move_to(cr, x - ink.x_bearing - ink.width, y - ink.y_bearing - ink.height / 2);
    cairo_show_text(cr, text);
}
