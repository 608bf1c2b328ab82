// dial_artwork OUTDIR: draws the six bitmaps of the airspeed dial into OUTDIR
// as the .bmp files its resource script packs, each with a PNG copy for review.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/dial_art/dial_images.h"
#include "tools/dial_art/drawing.h"

namespace {

// One table drives the work: each row pairs a file name with a draw function and a colour depth.
// The program checks its argument, creates the folder and loads the font, and only then hands the
// rows to Write, which draws an image and encodes it by its depth. A bad argument gives exit code
// 2, an unusable folder 1.
enum class Depth { Palette8, Rgb24 };

struct Output {
    const char* name;
    RgbImage (*draw)();
    Depth depth;
};

const Output outputs[] = {
    {"dial_face", DrawDialFace, Depth::Palette8},
    {"pointer_disc", DrawPointerDisc, Depth::Palette8},
    {"off_flag", DrawOffFlag, Depth::Palette8},
    {"off_flag_hidden", DrawOffFlagHidden, Depth::Palette8},
    {"mach_card", DrawMachCard, Depth::Rgb24},
    {"index_pointer", DrawIndexPointer, Depth::Palette8},
};

void Write(const std::filesystem::path& dir, const Output& output) {
    const RgbImage drawn = output.draw();
    const std::string base = (dir / output.name).string();
    if (output.depth == Depth::Rgb24) {
        WriteBmp(base + ".bmp", EncodeDib24(drawn));
        WritePng(base + ".png", drawn);
    } else {
        // Quantized once, so the .bmp and the PNG show the same palette colours.
        const PaletteImage quantized = Quantize(drawn);
        WriteBmp(base + ".bmp", EncodeDib8(quantized));
        WritePng(base + ".png", Expand(quantized));  // the colours the module really carries
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr,
                     "usage: %s OUTDIR\n"
                     "Draws the airspeed dial's bitmaps into OUTDIR (created if missing).\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The second test covers a path that is no directory although no error was set; the message
    // then supplies its own reason.
    if (error || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "error: cannot create the output folder %s: %s\n", dir.c_str(),
                     error ? error.message().c_str() : "a file of that name is in the way");
        return 1;
    }
    // Must come before the loop, since draw functions such as DrawMachCard set text with
    // UseDialFont.
    LoadDialFont(DIAL_FONT_FILE);
    for (const Output& output : outputs) Write(dir, output);
    return 0;
}
