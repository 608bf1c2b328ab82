/*
 * Plays a one-gauge panel without any real module: a small text file gives the dial's colour, and
 * cairo draws the face, two pointers, a power flag and a lamp. Variable values live in one map,
 * which clicks and SetVariable change and Render reads. A change that shows sets dirty_; Render
 * draws only then and clears it. Lamp changes also queue sound events, which wait until
 * TakeSoundEvents hands them over. Loading a file replaces the face colour but keeps the values.
 */
#include "fake_panel.h"

#include <cairo.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr uint32_t kAirspeed = 0x3D;
constexpr uint32_t kIndex = 0x74;
constexpr uint32_t kFlaps = 329;
constexpr uint32_t kPower = 1;
constexpr const char* kLampGauge = "TVK_fake.dial";  // the fake is one module, its lamp and sound too
constexpr uint32_t kSoundBuffer = 7;
constexpr uint32_t kFailureAirspeed = 12;
constexpr double kPi = 3.14159265358979323846;

struct FakeVariable {
    uint32_t id;
    const char* name;
    const char* unit;
    double initial;
    PreviewControl control;
};

const FakeVariable kVariables[] = {
    {kPower, "power", "switch", 1, {0, 1, 1, 1, "on", 0}},
    {kAirspeed, "airspeed", "kt", 0, {0, 900, 1, 1, "kt", 0}},
    {0x40, "mach", "1/20480 Mach", 0, {0, 3.2, 0.001, 3.2 / 65535, "Mach number", 3}},
    {kIndex, "index_speed", "kt", 100, {0, 900, 1, 1, "kt", 0}},
    {kFlaps, "flaps", "flap units", 0, {0, 16383, 1, 1, "raw", 0}},
};

const PreviewMouseArea kAreas[] = {
    {"TVK_fake.dial", 216, 247, 30, 56, 2, 0xA440, 0x10169},
    {"TVK_fake.dial", 247, 247, 30, 56, 1, 0xA440, 0x10168},
};

// Dial angle: 0 kt straight up, 900 kt after 300 degrees clockwise.
double AngleOf(double knots) { return std::fmin(std::fmax(knots, 0), 900) / 900 * 300; }

void DrawPointer(cairo_t* cr, double degrees, double length, double width, double r, double g, double b) {
    // Cairo measures angles from the right with y pointing down, so 90 is taken off to make 0
    // degrees point up. At 0 the tip is at (146, 153 - length), and at 90 it is to the right of
    // the centre.
    const double radians = (degrees - 90) * kPi / 180;
    cairo_set_source_rgb(cr, r, g, b);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, 146, 153);
    cairo_line_to(cr, 146 + length * std::cos(radians), 153 + length * std::sin(radians));
    cairo_stroke(cr);
}

}  // namespace

FakePanel::FakePanel(const std::string& module_path) : path_(module_path) {
    // Filled before anything else can look up a value: Variables uses at(), which throws for an id
    // that is not in the map.
    for (const FakeVariable& variable : kVariables) values_[variable.id] = variable.initial;
    loaded_ = Load(&load_error_);
}

bool FakePanel::Load(std::string* error) {
    std::ifstream file(path_);
    std::string magic, kind;
    double r = -1, g = -1, b = -1;
    if (!file) {
        *error = path_ + ": cannot open the module file";
        return false;
    }
    // The file must start with the two words and three numbers from 0 to 1, such as "FAKE GAUGE
    // 0.2 0.2 0.25"; what follows them is not read.
    if (!(file >> magic >> kind >> r >> g >> b) || magic != "FAKE" || kind != "GAUGE" || r < 0 || r > 1 || g < 0 ||
        g > 1 || b < 0 || b > 1) {
        *error = path_ + ": not a gauge module (expected \"FAKE GAUGE r g b\")";
        return false;
    }
    face_[0] = r;
    face_[1] = g;
    face_[2] = b;
    dirty_ = true;
    return true;
}

std::vector<PreviewVariable> FakePanel::Variables() const {
    std::vector<PreviewVariable> list;
    for (const FakeVariable& variable : kVariables) {
        list.push_back({variable.id, variable.name, variable.unit, values_.at(variable.id), variable.control});
    }
    return list;
}

bool FakePanel::SetVariable(uint32_t id, double value, std::string* error) {
    auto found = values_.find(id);
    if (found == values_.end()) {
        *error = "no loaded module uses variable " + std::to_string(id);
        return false;
    }
    if (found->second != value) dirty_ = true;
    found->second = value;
    // Runs after the new value is stored, as the lamp is worked out from the map.
    UpdateLamp();
    return true;
}

// Sounds are queued only when the lamp changes, so repeated updates with the same outcome add
// none. Both limits are strict: 150 kt exactly leaves the lamp dark. Going dark turns the volume
// down to -10000, DirectSound's silence, and queues no stop.
void FakePanel::UpdateLamp() {
    const bool lit = values_[kAirspeed] > 150 && values_[kFlaps] > 9000;
    if (lit && !lamp_lit_) {
        sounds_.push_back({PreviewSoundKind::Volume, kSoundBuffer, 0, kLampGauge});
        sounds_.push_back({PreviewSoundKind::Started, kSoundBuffer, 0, kLampGauge});
    } else if (!lit) {
        if (lamp_lit_) sounds_.push_back({PreviewSoundKind::Volume, kSoundBuffer, -10000, kLampGauge});
    }
    if (lit != lamp_lit_) dirty_ = true;
    lamp_lit_ = lit;
}

bool FakePanel::Render(double, PreviewFrame* frame, std::string*) {
    // False means that nothing changed and that `frame` was left as it was.
    if (!dirty_) return false;
    dirty_ = false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // Dial face, pointer and index.
    cairo_arc(cr, 146, 153, 140, 0, 2 * kPi);
    cairo_set_source_rgb(cr, face_[0], face_[1], face_[2]);
    cairo_fill(cr);
    // While the failure is raised the needle shows the held speed, but the lamp still follows the
    // live one.
    const double airspeed = needle_held_ ? held_airspeed_ : values_[kAirspeed];
    DrawPointer(cr, AngleOf(values_[kIndex]), 130, 4, 1, 0.85, 0.1);
    DrawPointer(cr, AngleOf(airspeed), 120, 8, 1, 1, 1);
    if (values_[kPower] <= 0) {
        cairo_rectangle(cr, 60, 200, 50, 24);
        cairo_set_source_rgb(cr, 0.9, 0.1, 0.1);
        cairo_fill(cr);
    }
    // Overspeed lamp.
    cairo_rectangle(cr, 310, 20, 150, 48);
    if (lamp_lit_) cairo_set_source_rgb(cr, 1, 0.75, 0.1); else cairo_set_source_rgb(cr, 0.2, 0.16, 0.08);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so it is flushed before the pixels are read directly.
    cairo_surface_flush(surface);

    frame->width = kWidth;
    frame->height = kHeight;
    frame->rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kHeight; ++y) {
        // Rows are found by the stride, which cairo may make longer than the width needs.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* out = &frame->rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
            // Each pixel is one native-endian word, 0xAARRGGBB, so shifts give the right bytes on
            // any machine. Cairo stores colours multiplied by alpha, which changes nothing here
            // because the black background is opaque.
            out[0] = static_cast<uint8_t>(row[x] >> 16);
            out[1] = static_cast<uint8_t>(row[x] >> 8);
            out[2] = static_cast<uint8_t>(row[x]);
            out[3] = 255;
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

std::vector<PreviewMouseArea> FakePanel::MouseAreas() const {
    return std::vector<PreviewMouseArea>(std::begin(kAreas), std::end(kAreas));
}

PreviewClick FakePanel::Click(int x, int y) {
    PreviewClick click;
    for (const PreviewMouseArea& area : kAreas) {
        // The right and bottom edges are outside: the areas cover x 216 to 245 and 247 to 276, so
        // a click at 246 hits neither.
        if (x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h) {
            click.hit = true;
            click.area = area;
            // Event 0x10168 raises the index by 1 kt and the other area's event lowers it.
            const double step = area.event_id == 0x10168 ? 1 : -1;
            values_[kIndex] += step;
            dirty_ = true;
            click.effect = "index_speed " + std::to_string(static_cast<int>(values_[kIndex])) + " kt";
        }
    }
    return click;
}

std::vector<PreviewFailure> FakePanel::Failures() const {
    return {{kFailureAirspeed, "airspeed", needle_held_}};
}

bool FakePanel::SetFailure(uint32_t key, bool raised, std::string* error) {
    if (key != kFailureAirspeed) {
        *error = "no failure key " + std::to_string(key) + " on this panel";
        return false;
    }
    // Only the first raise takes the speed. Raised at 200 kt, the needle stays there when the
    // speed goes to 300 and the failure is raised again; clearing it shows 300.
    if (raised && !needle_held_) held_airspeed_ = values_[kAirspeed];
    needle_held_ = raised;
    dirty_ = true;
    return true;
}

std::vector<PreviewSoundEvent> FakePanel::TakeSoundEvents() {
    std::vector<PreviewSoundEvent> taken;
    // The swap empties the queue as it hands it over, so an event is delivered once.
    taken.swap(sounds_);
    return taken;
}

bool FakePanel::SoundSamples(uint32_t buffer_id, PreviewSound* sound) const {
    if (buffer_id != kSoundBuffer) return false;
    sound->samples_per_second = 22050;
    sound->channels = 1;
    sound->bits_per_sample = 8;
    // Half a second at 22050 samples per second, which holds exactly 440 cycles of the 880 Hz
    // tone, so the end meets the start without a jump when looped.
    sound->samples.resize(11025);
    for (size_t i = 0; i < sound->samples.size(); ++i) {
        // 8-bit samples are unsigned with silence at 128, so the tone swings between 68 and 188.
        sound->samples[i] = static_cast<uint8_t>(128 + 60 * std::sin(2 * kPi * 880 * i / 22050.0));
    }
    return true;
}

std::vector<PreviewModule> FakePanel::Modules() const { return {{"TVK_fake.dial", path_, 0, 0}}; }

bool FakePanel::ReloadModule(size_t index, std::string* error) {
    if (index != 0) {
        *error = "no module " + std::to_string(index);
        return false;
    }
    // Load changes nothing unless the new file is good: the last good face stays.
    return Load(error);
}
