/*
 * Encodes frames into an animated WebP and draws the contact sheet. AnimationWriter creates its
 * encoder on construction, takes frames through Add in order of time, and assembles and saves the
 * file in Write; a failed frame is remembered, so later calls fail too. WriteContactSheet works
 * apart from it: it wraps the captions first, because the height of a row depends on the longest
 * one, then paints the grid and saves a PNG.
 */
#include "host/flight/flight_outputs.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/cockpit/panel.h"

struct AnimationWriter::State {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config;
    int width, height;
    bool failed = false;
};

AnimationWriter::AnimationWriter(int width, int height) : state_(new State) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // Bounds on the distance between key frames: the encoder places them no closer than 3 frames
    // and no further apart than 24.
    options.kmin = 3;
    options.kmax = 24;
    // This can give null; the constructor does not report it, but Add and Write test for it and
    // return false.
    state_->encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfigInit(&state_->config);
    state_->config.quality = 80;
    // The scale runs from 0, fastest, to 6, slowest with the smallest files.
    state_->config.method = 2;
    state_->width = width;
    state_->height = height;
}

AnimationWriter::~AnimationWriter() {
    // The encoder is a C object, so the unique_ptr that frees State does not free it.
    if (state_->encoder) WebPAnimEncoderDelete(state_->encoder);
}

// `frame` must be an image surface with 32-bit pixels, at least as large as the size given to the
// constructor: its pixels are read directly and its size is not checked.
bool AnimationWriter::Add(cairo_surface_t* frame, int time_ms) {
    if (state_->encoder == nullptr || state_->failed) return false;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = state_->width;
    picture.height = state_->height;
    // Must be set before the allocation, which chooses the buffer by it; otherwise YUV planes
    // would be allocated and `argb` would stay null.
    picture.use_argb = 1;
    if (!WebPPictureAlloc(&picture)) {
        state_->failed = true;
        return false;
    }
    // Finishes pending drawing, so that the memory read below holds the whole frame.
    cairo_surface_flush(frame);
    const uint8_t* data = cairo_image_surface_get_data(frame);
    int stride = cairo_image_surface_get_stride(frame);
    for (int y = 0; y < picture.height; ++y) {
        // Cairo's stride counts bytes, while argb_stride below counts pixels.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        // Both libraries keep a pixel as one word with alpha in the top byte, so it can be copied
        // as it is. The OR makes it opaque: 0x00336699 becomes 0xFF336699.
        for (int x = 0; x < picture.width; ++x) picture.argb[y * picture.argb_stride + x] = row[x] | 0xFF000000u;
    }
    bool ok = WebPAnimEncoderAdd(state_->encoder, &picture, time_ms, &state_->config);
    WebPPictureFree(&picture);
    // From here on the animation counts as broken, so no file with a missing frame is written.
    if (!ok) state_->failed = true;
    return ok;
}

bool AnimationWriter::Write(const std::string& path, int end_ms, std::string* error) {
    WebPData data;
    WebPDataInit(&data);
    // The null frame marks the end of the animation and so gives the last real frame its duration.
    // The order matters: assembling comes last and is skipped when an earlier test fails.
    if (state_->encoder == nullptr || state_->failed || !WebPAnimEncoderAdd(state_->encoder, nullptr, end_ms, nullptr) ||
        !WebPAnimEncoderAssemble(state_->encoder, &data)) {
        *error = path + ": the animation could not be encoded";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(data.bytes, 1, data.size, file) == data.size;
    if (file && std::fclose(file) != 0) ok = false;
    // The assembled bytes belong to this function and are freed whether or not the write worked.
    WebPDataClear(&data);
    if (!ok) *error = path + ": cannot write the animation";
    return ok;
}

namespace {

// Breaks a caption into lines no wider than `width`, at its "   " gaps.
std::vector<std::string> WrapCaption(cairo_t* cr, const std::string& caption, double width) {
    std::vector<std::string> lines(1);
    size_t at = 0;
    // `<=` lets an empty caption pass once and give one empty line.
    while (at <= caption.size()) {
        size_t gap = caption.find("   ", at);
        std::string part = caption.substr(at, gap == std::string::npos ? std::string::npos : gap - at);
        std::string joined = lines.back().empty() ? part : lines.back() + "   " + part;
        cairo_text_extents_t extents;
        cairo_text_extents(cr, joined.c_str(), &extents);
        // If two parts fit side by side, "a   b   c" becomes "a   b" and "c". A part that is too
        // wide by itself is kept whole on its own line, since lines break only at gaps.
        if (extents.x_advance > width && !lines.back().empty()) lines.push_back(part);
        else lines.back() = joined;
        if (gap == std::string::npos) break;
        at = gap + 3;
    }
    return lines;
}

}  // namespace

bool WriteContactSheet(const std::vector<SheetPicture>& pictures, const std::string& title, const std::string& path,
                       std::string* error) {
    if (pictures.empty()) {
        *error = path + ": no pictures for the contact sheet";
        return false;
    }
    const double scale = 0.5;
    // The first picture sets the cell size for the whole sheet, so the pictures should be equally
    // large. Halves round up: 801 pixels give 401.
    int pw = static_cast<int>(std::ceil(cairo_image_surface_get_width(pictures[0].image.get()) * scale));
    int ph = static_cast<int>(std::ceil(cairo_image_surface_get_height(pictures[0].image.get()) * scale));
    const int columns = 4, gap = 10, line_height = 14, header = 30;

    // Captions wrapped to the picture's width; every row gets room for the longest.
    SurfacePtr scratch = NewSurface(1, 1);
    // Must use the same font and size as the captions drawn below, or the measured wrapping would
    // not fit them.
    cairo_t* measure = cairo_create(scratch.get());
    cairo_select_font_face(measure, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(measure, 11);
    std::vector<std::vector<std::string>> captions;
    size_t most_lines = 1;
    for (const SheetPicture& picture : pictures) {
        captions.push_back(WrapCaption(measure, picture.caption, pw));
        most_lines = std::max(most_lines, captions.back().size());
    }
    cairo_destroy(measure);
    // One line takes 4 + 14 = 18 pixels, two take 32.
    const int caption = 4 + static_cast<int>(most_lines) * line_height;

    // Rounds up: 13 pictures in 4 columns give (13 + 3) / 4 = 4 rows.
    int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
    int width = columns * (pw + gap) + gap;
    int height = header + rows * (ph + caption + gap) + gap;
    SurfacePtr sheet = NewSurface(width, height);
    cairo_t* cr = cairo_create(sheet.get());
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_move_to(cr, gap, 21);
    cairo_show_text(cr, title.c_str());
    cairo_set_font_size(cr, 11);
    for (size_t i = 0; i < pictures.size(); ++i) {
        int x = gap + static_cast<int>(i % columns) * (pw + gap);
        int y = header + static_cast<int>(i / columns) * (ph + caption + gap);
        // The scale is confined to the picture by the save and restore; the captions below are
        // placed in sheet pixels.
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, pictures[i].image.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        for (size_t line = 0; line < captions[i].size(); ++line) {
            // The y given is the text's baseline, so the first line sits 13 pixels below the
            // picture rather than at its edge.
            cairo_move_to(cr, x, y + ph + 13 + static_cast<int>(line) * line_height);
            cairo_show_text(cr, captions[i][line].c_str());
        }
    }
    cairo_destroy(cr);
    return SavePng(sheet.get(), path, error);
}
