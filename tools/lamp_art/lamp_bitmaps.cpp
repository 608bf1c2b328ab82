#include "tools/lamp_art/lamp_bitmaps.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Colours of the lamp faces.
constexpr uint32_t kDarkRedBand = Rgb(16, 8, 8);
constexpr uint32_t kNearBlack = Rgb(16, 16, 8);
constexpr uint32_t kOrangeLegend = Rgb(239, 82, 0);
constexpr uint32_t kOliveUnlit = Rgb(123, 123, 0);
constexpr uint32_t kYellowLit = Rgb(255, 255, 8);

// Rows and columns (inclusive) of the lamp faces.
struct Box {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};
constexpr Box kOilBand = {0, 13, 149, 34};
constexpr Box kOilPlate = {2, 4, 147, 42};
constexpr Box kFlapPlate = {5, 5, 144, 42};

// Anti-aliased coverage, 0..1 per pixel, of a legend set in the box.
using Mask = std::vector<double>;

// DejaVu Sans Bold through fontconfig; a substitute font would change the
// legend's look unnoticed, so its absence is an error.
cairo_font_face_t* LegendFont() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* family = nullptr;
    int weight = 0;
    if (match == nullptr || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
        std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans") != 0 ||
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) != FcResultMatch || weight < FC_WEIGHT_BOLD) {
        std::fprintf(stderr,
                     "error: the font DejaVu Sans Bold is not installed; the lamp legends are set in it.\n"
                     "       Install the Debian package fonts-dejavu-core (scripts/setup.sh does).\n");
        std::exit(1);
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    return face;
}

// Sets `text` centred in `box` at the largest size that leaves `margin`
// pixels free at the sides and fits the box's height.
Mask LegendMask(const char* text, const Box& box, int margin) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kLampWidth, kLampHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_font_face_t* face = LegendFont();
    cairo_set_font_face(cr, face);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options(cr, options);

    double size = 26.0;
    cairo_text_extents_t extents;
    for (;; size -= 0.25) {
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, text, &extents);
        if (extents.width <= box.Width() - 2 * margin && extents.height <= box.Height() * 0.55) break;
    }
    const double x = box.left + (box.Width() - extents.width) / 2 - extents.x_bearing;
    const double y = box.top + (box.Height() - extents.height) / 2 - extents.y_bearing;
    cairo_move_to(cr, std::round(x), std::round(y));
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_show_text(cr, text);
    cairo_surface_flush(surface);

    Mask mask(kLampWidth * kLampHeight, 0.0);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int yy = 0; yy < kLampHeight; ++yy)
        for (int xx = 0; xx < kLampWidth; ++xx)
            if (box.Contains(xx, yy)) mask[yy * kLampWidth + xx] = data[yy * stride + xx] / 255.0;

    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return mask;
}

// A soft halo around the legend: the light of the lit letters spilling onto
// the lens. Two box blurs of the given radius, kept inside `box`.
Mask Glow(const Mask& mask, const Box& box, int radius) {
    Mask out = mask;
    for (int pass = 0; pass < 2; ++pass) {
        Mask blurred(out.size(), 0.0);
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) {
                double sum = 0;
                int count = 0;
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx) {
                        if (!box.Contains(x + dx, y + dy)) continue;
                        sum += out[(y + dy) * kLampWidth + x + dx];
                        ++count;
                    }
                blurred[y * kLampWidth + x] = sum / count;
            }
        out = blurred;
    }
    return out;
}

// Mixes two colours. The share is rounded to 32 steps so that the bitmap holds
// few enough colours for its palette to keep every one of them exactly.
uint32_t Mix(uint32_t from, uint32_t to, double share) {
    const double s = std::round(std::clamp(share, 0.0, 1.0) * 32) / 32;
    auto channel = [&](int shift) {
        const int a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        return static_cast<uint32_t>(std::lround(a + (b - a) * s)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

RgbImage Blank() {
    RgbImage image;
    image.width = kLampWidth;
    image.height = kLampHeight;
    image.pixels.assign(kLampWidth * kLampHeight, 0);
    return image;
}

// A plate with a legend: `legend` colour by the mask's coverage, plate colour elsewhere.
void PaintPlate(RgbImage& image, const Box& box, uint32_t plate, uint32_t legend, const Mask& mask) {
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x) image.at(x, y) = Mix(plate, legend, mask[y * kLampWidth + x]);
}

// The grey bezel around the flap lamp's lens: raised at its outer edge, sunk
// where it meets the lens.
void PaintFrame(RgbImage& image, const Box& lens) {
    constexpr uint32_t kFace = Rgb(112, 112, 112), kLight = Rgb(176, 176, 176), kShadow = Rgb(60, 60, 60),
                       kDeep = Rgb(44, 44, 44), kRim = Rgb(150, 150, 150);
    for (int y = 0; y < kLampHeight; ++y)
        for (int x = 0; x < kLampWidth; ++x) {
            if (lens.Contains(x, y)) continue;
            uint32_t c = kFace;
            if (x == 0 || y == 0) c = kLight;
            if (x == kLampWidth - 1 || y == kLampHeight - 1) c = kShadow;
            const bool inner = x >= lens.left - 1 && x <= lens.right + 1 && y >= lens.top - 1 && y <= lens.bottom + 1;
            if (inner) c = (x == lens.left - 1 || y == lens.top - 1) ? kDeep : kRim;
            image.at(x, y) = c;
        }
}

LampBitmaps OilPressure() {
    LampBitmaps out{Blank(), Blank(), Blank()};
    // Unlit: a blank dark lens, nothing to read.
    for (int y = kOilBand.top; y <= kOilBand.bottom; ++y)
        for (int x = kOilBand.left; x <= kOilBand.right; ++x) out.background.at(x, y) = kDarkRedBand;
    // Lit: orange letters glowing on a near-black face.
    const Mask letters = LegendMask("L ENG SHT DN", kOilPlate, 8);
    const Mask halo = Glow(letters, kOilPlate, 2);
    Mask light(letters.size());
    for (size_t i = 0; i < light.size(); ++i) light[i] = std::max(letters[i], 0.45 * halo[i]);
    PaintPlate(out.lit, kOilPlate, kNearBlack, kOrangeLegend, light);
    return out;
}

LampBitmaps FlapOverspeed() {
    LampBitmaps out{Blank(), Blank(), Blank()};
    const Mask letters = LegendMask("FLAP V HIGH", kFlapPlate, 9);
    // Unlit: the legend reads dimly on the unlit lens, inside its bezel.
    PaintFrame(out.background, kFlapPlate);
    PaintPlate(out.background, kFlapPlate, kOliveUnlit, kNearBlack, letters);
    // Lit: dark letters on the bright lens; the bezel shows from the background.
    PaintPlate(out.lit, kFlapPlate, kYellowLit, kNearBlack, letters);
    return out;
}

}  // namespace

LampBitmaps DrawLampBitmaps(LampKind kind) {
    return kind == LampKind::OilPressure ? OilPressure() : FlapOverspeed();
}

RgbImage Composite(const RgbImage& under, const RgbImage& over) {
    RgbImage out = under;
    for (size_t i = 0; i < out.pixels.size(); ++i)
        if (over.pixels[i] != 0) out.pixels[i] = over.pixels[i];
    return out;
}
