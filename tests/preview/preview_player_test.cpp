// One scenario, played by fly and by the preview's player, moves the panel
// the same way: a track that ends early lets clicks move its variable, clicks
// and failure keys happen at their rows, and a jump into the middle finds
// the keys raised before it. Frames are compared step by step, pixel for
// pixel, on the built-in panel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/flight/flight.h"
#include "host/preview/argb_to_rgba.h"
#include "host/preview/host_preview_panel.h"

namespace {

// index_speed's track ends at 0.5 s, then three clicks raise the index and
// one lowers it; key 6 holds the pointer from 1 s to 2 s; oil pressure falls
// (the lamp lights) and power goes (the OFF flag shows).
const char kScenario[] =
    "time,airspeed,mach,power,index_speed,oil_pressure,failure:6,click\n"
    "0,100,0.3,1,150,60,,\n"
    "0.5,,,,150,,,\n"
    "1,200,0.6,,,,1,268:275\n"
    "1.2,,,,,,,268:275\n"
    "1.4,,,,,,,268:275\n"
    "1.5,,,,,15,,\n"
    "2,250,,,,,0,230:275\n"
    "2.5,300,0.8,0,,,,\n";

constexpr double kStep = 0.05;  // fly's 20 steps a second

struct Frames {
    std::vector<double> times;
    std::vector<std::vector<uint8_t>> rgba;
};

std::vector<uint8_t> Rgba(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        ArgbToRgba(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride),
                   rgba.data() + static_cast<size_t>(y) * width * 4, width);
    return rgba;
}

// fly's frame after every step from `from` to the end.
Frames FlyFrames(const Scenario& scenario, double from) {
    Frames frames;
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(DefaultLayout(GAUGE_DIR), BackendChoice::kNative, &error);
    EXPECT_TRUE(panel) << error;
    if (!panel) return frames;
    FlightOptions options;
    options.out_dir = testing::TempDir() + "preview-player-" + std::to_string(getpid());
    options.video = false;
    options.animation = AnimationChoice::kNever;
    options.from = from;
    options.after_step = [&](double t, const std::vector<FlightEvent>&) {
        panel->DrawPending();
        frames.times.push_back(t);
        frames.rgba.push_back(Rgba(panel->frame()));
    };
    FlightResult result;
    EXPECT_TRUE(Fly(*panel, scenario, options, &result, &error)) << error;
    return frames;
}

// The preview's frame at each of those moments, its player jumping to the
// first and moving on from there, as it plays.
Frames PreviewFrames(const std::vector<double>& times, std::vector<PreviewVariable>* variables) {
    Frames frames;
    std::string error;
    std::unique_ptr<HostPreviewPanel> preview =
        HostPreviewPanel::Open(DefaultLayout(GAUGE_DIR), BackendChoice::kNative, &error);
    EXPECT_TRUE(preview) << error;
    if (!preview) return frames;
    std::mutex lock;
    EXPECT_TRUE(preview->LoadScenario(kScenario, lock, &error)) << error;
    PreviewFrame frame;
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_TRUE(preview->ApplyScenario(times[i], i == 0, &error)) << error;
        preview->Render(i == 0 ? 0 : kStep, &frame, &error);
        frames.times.push_back(times[i]);
        frames.rgba.push_back(frame.rgba);
    }
    *variables = preview->Variables();
    return frames;
}

double ValueOf(const std::vector<PreviewVariable>& variables, const std::string& name) {
    for (const PreviewVariable& v : variables)
        if (v.name == name) return v.value;
    ADD_FAILURE() << "no variable " << name;
    return 0;
}

// Both from the start, and both from a jump to 1.7 s (key 6 raised at 1 s
// holds there, the clicks before it are passed over).
TEST(PreviewPlayer, PlaysAScenarioFrameForFrameAsFlyDoes) {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(ParseScenario(kScenario, "scenario", &scenario, &error)) << error;
    for (double from : {0.0, 1.7}) {
        const Frames flown = FlyFrames(scenario, from);
        ASSERT_FALSE(flown.times.empty());
        std::vector<PreviewVariable> variables;
        const Frames played = PreviewFrames(flown.times, &variables);
        ASSERT_EQ(played.rgba.size(), flown.rgba.size());
        size_t differing = 0;
        for (size_t i = 0; i < flown.rgba.size(); ++i) {
            if (played.rgba[i] == flown.rgba[i]) continue;
            if (++differing == 1) ADD_FAILURE() << "from " << from << " s: the frames first differ at t=" << flown.times[i];
        }
        EXPECT_EQ(differing, 0u) << "from " << from << " s";
        // Clicks moved the index after its track had ended; from the jump, none did.
        EXPECT_EQ(ValueOf(variables, "index_speed"), from == 0 ? 152 : 149) << from;
        EXPECT_NE(flown.rgba.front(), flown.rgba.back()) << "the scenario moves the panel";
    }
}

// A module named through "..": the module list shows the file it names.
TEST(PreviewModules, PathWithDotDotIsShownNormalised) {
    PanelLayout layout = DefaultLayout(GAUGE_DIR);
    ASSERT_FALSE(layout.gauges.empty());
    const std::filesystem::path file(layout.gauges[0].path);
    const std::string wanted = std::filesystem::weakly_canonical(file).string();
    layout.gauges[0].path = (file.parent_path() / ".." / file.parent_path().filename() / file.filename()).string();
    std::string error;
    std::unique_ptr<HostPreviewPanel> preview = HostPreviewPanel::Open(layout, BackendChoice::kNative, &error);
    ASSERT_TRUE(preview) << error;
    const std::string shown = preview->Modules().at(0).path;
    EXPECT_EQ(shown, wanted);
    EXPECT_EQ(shown.find(".."), std::string::npos) << shown;
}

}  // namespace
