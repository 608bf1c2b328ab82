// Fuzz target for the host's readers of outside files: panel layouts,
// scenario CSV files and X-Plane data output (plain, and with column
// mappings), the DIB bitmaps found in a module's resources and check files.
// The first byte picks the reader; the rest is the file. Each must either accept
// the input or give an error message, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/elements/bitmap_image.h"
#include "host/cockpit/panel_layout.h"
#include "host/flight/scenario.h"
#include "host/proof/check_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    const std::string text(reinterpret_cast<const char*>(body), length);
    std::string error;
    switch (data[0] % 5) {
    case 0: {
        PanelLayout layout;
        if (!ParseLayout(text, "fuzz.layout", "/nonexistent", &layout, &error) && error.empty()) std::abort();
        break;
    }
    case 1:
    case 4: {
        // 4: mappings over a column the host reads and one it skips.
        ScenarioReading reading;
        if (data[0] % 5 == 4 && (!AddColumnMapping("_Vind,_kias=index_speed", &reading, &error) ||
                                 !AddColumnMapping("Vtrue,_ktas=airspeed", &reading, &error)))
            std::abort();
        Scenario scenario;
        if (!ParseScenario(text, "fuzz.csv", reading, &scenario, &error) && error.empty()) std::abort();
        // A scenario that was accepted must be playable: every track has a point.
        for (const ScenarioTrack& track : scenario.tracks)
            if (!track.points.empty()) TrackValue(track, scenario.duration / 2);
        break;
    }
    case 3: {
        CheckFile check;
        if (!ParseCheckFile(text, "fuzz.csv", &check, &error)) {
            if (error.empty()) std::abort();
            break;
        }
        // An accepted check judges something, and nothing past its flight.
        if (check.expectations.empty() || check.expectations.back().time > check.scenario.duration) std::abort();
        break;
    }
    default: {
        BitmapImage image;
        if (!DecodeDib(body, length, &image, &error) && error.empty()) std::abort();
        // An accepted image answers its visibility questions anywhere.
        if (image.surface) {
            image.MayShow(-3, -3, image.width + 3, image.height + 3);
            image.SurelyHides(0, 0, image.width, image.height);
        }
        break;
    }
    }
    return 0;
}
