// lamp_artwork OUTDIR: draws the warning lamps' bitmaps and their warning
// sound into OUTDIR/lamp_press and OUTDIR/lamp_overspd, where the lamps'
// resource scripts find them, with PNG copies to look at.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/lamp_art/lamp_bitmaps.h"
#include "tools/lamp_art/stop_sound.h"

namespace {

struct LampFolder {
    const char* name;
    LampKind kind;
};
constexpr LampFolder kLamps[] = {
    {"lamp_press", LampKind::OilPressure},
    {"lamp_overspd", LampKind::FlapOverspeed},
};

// Quantizes and checks that the palette kept every colour exactly: the lamp
// faces' colours are fixed, so a shifted colour is a fault, not a detail.
PaletteImage Exact(const RgbImage& image, const std::string& what) {
    PaletteImage palette = Quantize(image);
    if (Expand(palette).pixels != image.pixels) {
        std::fprintf(stderr, "error: %s has more colours than an 8-bit palette holds exactly\n", what.c_str());
        std::exit(1);
    }
    return palette;
}

void WriteBitmap(const std::string& folder, const char* name, const RgbImage& image) {
    const PaletteImage palette = Exact(image, folder + "/" + name);
    WriteBmp(folder + "/" + name + ".bmp", EncodeDib8(palette));
    WritePng(folder + "/" + name + ".png", Expand(palette));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr,
                     "usage: lamp_artwork OUTDIR\n"
                     "Draws the warning lamps' bitmaps and \"STOP\" sound into OUTDIR/lamp_press and\n"
                     "OUTDIR/lamp_overspd (created when missing).\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::vector<uint8_t> stop = SynthesizeStopWave();
    for (const LampFolder& lamp : kLamps) {
        const std::string folder = out + "/" + lamp.name;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "error: cannot create the folder %s: %s\n", folder.c_str(), error.message().c_str());
            return 1;
        }
        const LampBitmaps bitmaps = DrawLampBitmaps(lamp.kind);
        WriteBitmap(folder, "background", bitmaps.background);
        WriteBitmap(folder, "dark", bitmaps.dark);
        WriteBitmap(folder, "lit", bitmaps.lit);
        // The lamp as the host shows it, dark and lit.
        WritePng(folder + "/preview_unlit.png", Composite(bitmaps.background, bitmaps.dark));
        WritePng(folder + "/preview_lit.png", Composite(bitmaps.background, bitmaps.lit));
        WriteBytes(folder + "/stop.wav", stop);
    }
    // Hand back the font caches, so that leak checkers see a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    return 0;
}
