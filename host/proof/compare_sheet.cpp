/*
 * Draws frame pairs and their difference views into one PNG. The largest A or B frame sets the
 * cell size for the whole sheet, from which the scale, the column positions and the sheet's height
 * follow. Titles are drawn first, then each row's caption and its three pictures. Fit measures
 * with the font size set on the cairo context, so that size has to be set before each text is
 * fitted, to the same value Text then draws with.
 */
#include "host/proof/compare_sheet.h"

#include <algorithm>
#include <cmath>

#include "host/cockpit/panel.h"

namespace {

// x and y give the left end of the baseline, not the top corner. The font size stays set on the
// context afterwards.
void Text(cairo_t* cr, double x, double y, double size, const std::string& text, double shade) {
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, shade, shade, shade);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// `text` cut to fit `width` at the current font size: "..." and its end, as
// a path's file name says most.
std::string Fit(cairo_t* cr, std::string text, double width) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    if (extents.x_advance <= width) return text;
    // Drops one byte at a time from the front until the rest fits together with the dots. The last
    // byte is kept, so in a very narrow column the result may still be wider than asked.
    while (text.size() > 1) {
        text.erase(0, 1);
        cairo_text_extents(cr, ("..." + text).c_str(), &extents);
        if (extents.x_advance <= width) break;
    }
    return "..." + text;
}

}  // namespace

bool WriteCompareSheet(const std::vector<CompareSheetRow>& rows, const CompareSheetTitles& titles,
                       const std::string& path, std::string* error) {
    if (rows.empty()) {
        *error = path + ": no moments for the comparison sheet";
        return false;
    }
    // Taken over all rows, so frames of different sizes still line up in equal cells.
    int frame_width = 0, frame_height = 0;
    for (const CompareSheetRow& row : rows)
        for (cairo_surface_t* s : {row.a.get(), row.b.get()}) {
            frame_width = std::max(frame_width, cairo_image_surface_get_width(s));
            frame_height = std::max(frame_height, cairo_image_surface_get_height(s));
        }
    // Full size keeps a one-pixel difference visible; only wide panels are halved.
    const double scale = frame_width > 640 ? 0.5 : 1.0;
    // Rounded up so that the last column is not cut: a frame 641 wide is halved to 320.5 and gets
    // 321.
    const int pw = static_cast<int>(std::ceil(frame_width * scale)), ph = static_cast<int>(std::ceil(frame_height * scale));
    const int gap = 10, header = 50, caption = 20;
    // A gap before each column and one after the last: 640 wide frames give 3 * 650 + 10 = 1960.
    const int width = 3 * (pw + gap) + gap;
    // Two rows of 480 high frames give 50 + 2 * (20 + 480 + 10) + 10 = 1080.
    const int height = header + static_cast<int>(rows.size()) * (caption + ph + gap) + gap;
    SurfacePtr sheet = NewSurface(width, height);
    cairo_t* cr = cairo_create(sheet.get());
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);
    Text(cr, gap, 21, 15, Fit(cr, titles.title, width - 2 * gap), 0.95);
    cairo_set_font_size(cr, 12);
    // The 20 pixels held back leave room for the "A: " and "B: " put in front after fitting.
    const std::string columns[3] = {"A: " + Fit(cr, titles.a, pw - 20), "B: " + Fit(cr, titles.b, pw - 20),
                                    Fit(cr, "difference (red: 1, yellow: 64 or more)", pw)};
    for (int c = 0; c < 3; ++c) Text(cr, gap + c * (pw + gap), 42, 12, columns[c], 0.8);
    for (size_t r = 0; r < rows.size(); ++r) {
        const int y = header + static_cast<int>(r) * (caption + ph + gap);
        cairo_set_font_size(cr, 11);
        Text(cr, gap, y + 14, 11, Fit(cr, rows[r].caption, width - 2 * gap), 0.85);
        cairo_surface_t* pictures[3] = {rows[r].a.get(), rows[r].b.get(), rows[r].difference.get()};
        for (int c = 0; c < 3; ++c) {
            // Saved and restored around each picture, or the translations and scalings would pile
            // up from cell to cell.
            cairo_save(cr);
            cairo_translate(cr, gap + c * (pw + gap), y + caption);
            cairo_scale(cr, scale, scale);
            cairo_set_source_surface(cr, pictures[c], 0, 0);
            // At full size the pixels are copied unsmoothed, which keeps single-pixel differences
            // sharp; halving needs averaging.
            cairo_pattern_set_filter(cairo_get_source(cr), scale == 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }
    cairo_destroy(cr);
    return SavePng(sheet.get(), path, error);
}
