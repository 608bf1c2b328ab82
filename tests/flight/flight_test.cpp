// Flights on the built-in panel: the lamps light at the right moments, the
// warning sound is in the track while a lamp is newly lit, and it is silent
// once the lamp is dark again, although the sound plays on muted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "host/flight/flight.h"
#include "host/flight/output_check.h"
#include "host/flight/stop_request.h"
#include "host/flight/timeline.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include "platform/sound_device.h"
#include "tests/support/decoded_media.h"

namespace {

// The same tests run on each backend: FLIGHT_BACKEND picks it, GAUGE_DIR the modules.
#ifndef FLIGHT_BACKEND
#define FLIGHT_BACKEND BackendChoice::kNative
#endif

std::unique_ptr<Panel> OpenDefaultPanel() {
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(DefaultLayout(GAUGE_DIR), FLIGHT_BACKEND, &error);
    EXPECT_TRUE(panel) << error;
    return panel;
}

// Video frames in a WebM file, counted packet by packet, and its frame rate.
struct VideoCount {
    int frames = -1;
    double rate = 0;
};
VideoCount CountVideoFrames(const std::string& path) {
    VideoCount count;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return count;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* packet = av_packet_alloc();
        count.frames = 0;
        count.rate = av_q2d(format->streams[video]->avg_frame_rate);
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video) ++count.frames;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return count;
}

// Time of the first event `what` from `source` after `after`, or -1.
double EventTime(const FlightResult& r, const std::string& source, const std::string& what, double after = -1) {
    for (const FlightEvent& e : r.events)
        if (EventSource(e) == source && EventWord(e.kind) == what && e.time > after) return e.time;
    return -1;
}

constexpr int kSilence = 40;   // mixing leaves nothing louder than this when muted
constexpr int kSounding = 2000;

// The pressure lamp placed twice through a second name for one file: each
// placement is its own lamp, lit and sounding on its own.
TEST(Flight, OneLampPlacedTwiceThroughALinkSoundsTwice) {
    namespace fs = std::filesystem;
    const fs::path dir = testing::TempDir() + "linked-lamps-" + std::to_string(getpid());
    fs::remove_all(dir);
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "c");
    const fs::path lamp = dir / "a" / "TVK_lamp.press.gau";
    fs::copy_file(std::string(GAUGE_DIR) + "/TVK_lamp.press.gau", lamp);
    fs::create_hard_link(lamp, dir / "b" / "TVK_lamp.press.gau");
    fs::create_symlink(lamp, dir / "c" / "TVK_lamp.press.gau");
    for (const char* second : {"b", "c"}) {
        PanelLayout layout;
        layout.width = 200;
        layout.height = 200;
        layout.gauges = {{lamp.string(), 0, 0}, {(dir / second / "TVK_lamp.press.gau").string(), 0, 100}};
        std::string error;
        std::unique_ptr<Panel> panel = Panel::Open(layout, FLIGHT_BACKEND, &error);
        ASSERT_TRUE(panel) << second << ": " << error;
        Scenario low_pressure;
        ASSERT_TRUE(ParseScenario("time,oil_pressure\n0,55\n1,10\n2,10\n", "s.csv", &low_pressure, &error)) << error;
        FlightOptions options;
        options.out_dir = (dir / "out").string();
        FlightResult result;
        ASSERT_TRUE(Fly(*panel, low_pressure, options, &result, &error)) << error;
        std::set<int> gauges_sounded;
        int lit = 0;
        for (const FlightEvent& e : result.events) {
            if (e.kind == EventKind::kLampLit) ++lit;
            if (e.kind == EventKind::kSoundStarted) {
                gauges_sounded.insert(e.gauge);
                EXPECT_EQ(EventSource(e), "TVK_lamp.press") << "the sound named by the gauge that owns it";
            }
        }
        EXPECT_EQ(lit, 2) << "placed through " << second;
        EXPECT_EQ(gauges_sounded, (std::set<int>{0, 1})) << "one warning sound per lamp, placed through " << second;
    }
    fs::remove_all(dir);
}

// A lamp unloaded without its kill routine leaves its sound objects behind:
// the host reclaims them with the module and names it and how many.
TEST(Flight, SoundObjectsALampLeavesAreReclaimedWhenItIsUnloaded) {
    HWND window = PlatformCreateWindow("FS98MAIN", "Microsoft Flight Simulator 98");
    const int before = SoundDeviceLiveObjects();
    const std::string path = std::string(GAUGE_DIR) + "/TVK_lamp.press.gau";
    std::string error;
    std::unique_ptr<ModuleBackend> module = OpenModule(path, FLIGHT_BACKEND, &error);
    ASSERT_TRUE(module) << error;
    PanelState state;
    std::unique_ptr<Gauge> gauge = Gauge::Open(std::move(module), &state, &error);
    ASSERT_TRUE(gauge) << error;
    ASSERT_TRUE(gauge->Install(0));
    ASSERT_TRUE(gauge->Initialize());
    const int held = SoundDeviceLiveObjects() - before;
    ASSERT_GT(held, 0) << "the lamp opens its sound when initialized";
    testing::internal::CaptureStderr();
    gauge.reset();
    const std::string warning = testing::internal::GetCapturedStderr();
    PlatformDestroyWindow(window);
    EXPECT_EQ(SoundDeviceLiveObjects(), before) << "nothing outlives the module";
    EXPECT_NE(warning.find(path + " left " + std::to_string(held) + " DirectSound objects unreleased"),
              std::string::npos)
        << warning;
}

TEST(Flight, DefaultFlightLightsTheLampsAndSoundsTheWarning) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    FlightOptions options;
    options.out_dir = testing::TempDir() + "default-flight-" + std::to_string(getpid());
    FlightResult result;
    std::string error;
    ASSERT_TRUE(Fly(*panel, DefaultScenario(), options, &result, &error)) << error;
    // Every file the flight writes is one the checks before a flight know, so
    // none can be written over an input or fail only after the flight.
    const std::vector<std::string>& checked = FlightOutputNames();
    for (const std::string& path : {result.sheet_path, result.video_path, result.animation_path, result.sound_path,
                                    result.events_path, result.last_frame_path, result.timeline_png_path,
                                    result.timeline_svg_path}) {
        ASSERT_FALSE(path.empty());
        const std::string name = std::filesystem::path(path).filename().string();
        EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
    }

    // Past 150 kt with flaps out at 8 s; flaps below 9000 at 12.45 s; oil
    // pressure below 20 psi at 42.8 s; power off at 48 s.
    struct Expected {
        const char* source;
        const char* what;
        double time;
    };
    const Expected expected[] = {
        {"TVK_lamp.overspd", "lamp_lit", 8.05},   {"TVK_lamp.overspd", "lamp_dark", 12.5},
        {"TVK_lamp.press", "lamp_lit", 42.85},    {"TVK_speed.dial", "icon_state", 48.0},
        {"TVK_speed.dial", "click", 14.0},        {"panel", "failure_raised", 39.0},
        {"panel", "failure_cleared", 41.0},       {"TVK_lamp.overspd", "sound_started", 8.05},
        {"TVK_lamp.press", "sound_started", 42.85},
    };
    for (const Expected& e : expected)
        EXPECT_NEAR(EventTime(result, e.source, e.what, 1.0), e.time, 0.06) << e.source << " " << e.what;

    DecodedSound track = DecodeSound(result.sound_path);
    ASSERT_TRUE(track.ok) << result.sound_path;
    ASSERT_EQ(track.rate, 22050u);
    EXPECT_NEAR(track.samples.size() / 22050.0, 52.0, 0.2);
    // Two warnings in 52 s: the silence between them costs next to nothing.
    EXPECT_LT(std::filesystem::file_size(result.sound_path), track.samples.size() * 2 / 10) << "of the PCM it holds";
    struct Window {
        double from, to;
        bool sounding;
    };
    const Window windows[] = {
        {0.0, 8.0, false},  {8.1, 9.2, true},  {9.4, 42.7, false}, {42.9, 43.9, true}, {44.2, 52.0, false},
    };
    for (const Window& w : windows) {
        int peak = track.Peak(w.from, w.to);
        if (w.sounding)
            EXPECT_GT(peak, kSounding) << w.from << "-" << w.to;
        else
            EXPECT_LT(peak, kSilence) << w.from << "-" << w.to;
    }
    for (const std::string& path : {result.sheet_path, result.animation_path, result.events_path})
        EXPECT_TRUE(std::ifstream(path).good()) << path;
}

TEST(Flight, WarningIsMutedWhenTheLampGoesDarkWhilePlaying) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    Scenario scenario;
    std::string error;
    // Lit from 1 s, dark again at 1.5 s, while the 1.19 s warning still plays.
    ASSERT_TRUE(ParseScenario("time,airspeed,flaps,oil_pressure,power\n"
                              "0,200,0,60,1\n0.95,,0,,\n1,,16383,,\n1.45,,16383,,\n1.5,,0,,\n4,,0,,\n",
                              "muted", &scenario, &error))
        << error;
    FlightOptions options;
    options.out_dir = testing::TempDir() + "muted-flight-" + std::to_string(getpid());
    FlightResult result;
    ASSERT_TRUE(Fly(*panel, scenario, options, &result, &error)) << error;
    EXPECT_NEAR(EventTime(result, "TVK_lamp.overspd", "lamp_lit"), 1.0, 0.06);
    EXPECT_NEAR(EventTime(result, "TVK_lamp.overspd", "lamp_dark", 0.5), 1.5, 0.06);
    DecodedSound track = DecodeSound(result.sound_path);
    ASSERT_TRUE(track.ok) << result.sound_path;
    EXPECT_GT(track.Peak(1.05, 1.45), kSounding);
    EXPECT_LT(track.Peak(1.55, 4.0), kSilence) << "muted although the buffer plays on";
    EXPECT_GT(EventTime(result, "TVK_lamp.overspd", "sound_ended"), 2.0) << "the sound ran to its end";
}

TEST(Flight, VideoHoldsEveryFrameAtTheFrameRate) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    FlightOptions options;
    options.out_dir = testing::TempDir() + "video-flight-" + std::to_string(getpid());
    options.fps = 4;
    FlightResult result;
    std::string error;
    ASSERT_TRUE(Fly(*panel, DefaultScenario(), options, &result, &error)) << error;
    VideoCount count = CountVideoFrames(result.video_path);
    EXPECT_EQ(count.frames, result.frames) << "the count printed is the count in the file";
    EXPECT_EQ(result.frames, 52 * 4 + 1);
    EXPECT_NEAR(count.rate, 4.0, 1e-6);
}

TEST(Flight, PartOfAScenarioStartsWhereTheScenarioStood) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    FlightOptions options;
    options.out_dir = testing::TempDir() + "part-flight-" + std::to_string(getpid());
    options.from = 40;
    options.to = 45;
    FlightResult result;
    std::string error;
    ASSERT_TRUE(Fly(*panel, DefaultScenario(), options, &result, &error)) << error;
    EXPECT_EQ(result.frames, 5 * 10 + 1);
    EXPECT_NEAR(result.seconds, 5.05, 1e-9);
    // The failure raised at 39 s holds at 40 s; only what happens from 40 s on is logged.
    EXPECT_NEAR(EventTime(result, "panel", "failure_cleared"), 41.0, 0.06);
    EXPECT_EQ(EventTime(result, "panel", "failure_raised"), -1);
    EXPECT_NEAR(EventTime(result, "TVK_lamp.press", "lamp_lit", 40.5), 42.85, 0.06);
    for (const FlightEvent& e : result.events) EXPECT_GE(e.time, 40.0) << EventText(e);

    options.from = 60;
    EXPECT_FALSE(Fly(*panel, DefaultScenario(), options, &result, &error));
    EXPECT_NE(error.find("outside the scenario"), std::string::npos) << error;
}

// A flight asked to stop (as SIGINT asks it) part way: it says where it
// stopped and every output it leaves is whole, holding the flight up to there.
TEST(Flight, AStoppedFlightFinishesItsOutputsUpToThere) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    FlightOptions options;
    options.out_dir = testing::TempDir() + "stopped-flight-" + std::to_string(getpid());
    options.after_step = [](double t, const std::vector<FlightEvent>&) {
        if (t >= 10) RequestStop(SIGINT);  // after the first warning at 8 s
    };
    FlightResult result;
    std::string error;
    const bool flew = Fly(*panel, DefaultScenario(), options, &result, &error);
    RequestStop(0);
    EXPECT_FALSE(flew);
    EXPECT_EQ(result.stopped_by, SIGINT);
    EXPECT_NE(error.find("stopped by SIGINT at t=10.05 s of 52.00 s"), std::string::npos) << error;
    EXPECT_NEAR(result.seconds, 10.05, 1e-9);
    EXPECT_NEAR(MediaDuration(result.video_path), 10.0, 0.3) << result.video_path;
    DecodedSound sound = DecodeSound(result.sound_path);
    ASSERT_TRUE(sound.ok) << result.sound_path;
    EXPECT_NEAR(sound.samples.size() / 22050.0, 10.05, 0.01);
    EXPECT_GT(sound.Peak(8.1, 9.2), kSounding);
    for (const std::string& path : {result.animation_path, result.sheet_path, result.events_path, result.last_frame_path,
                                    result.timeline_png_path, result.timeline_svg_path})
        EXPECT_GT(std::filesystem::file_size(path), 0u) << path;
}

// The overspeed lamp lit three times, the last time to the end of the
// flight: the timeline has every period, not only the first.
TEST(Timeline, ShowsEveryPeriodALampWasLit) {
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(SingleModuleLayout(std::string(GAUGE_DIR) + "/TVK_lamp.overspd.gau"),
                                               FLIGHT_BACKEND, &error);
    ASSERT_TRUE(panel) << error;
    Scenario scenario;
    ASSERT_TRUE(ParseScenario("time,airspeed,flaps\n0,200,0\n0.8,,0\n0.85,,16383\n1.15,,16383\n1.2,,0\n"
                              "2.75,,0\n2.8,,16383\n3.45,,16383\n3.5,,0\n3.95,,0\n4,,16383\n5,,16383\n",
                              "three times", &scenario, &error))
        << error;
    FlightOptions options;
    options.out_dir = testing::TempDir() + "three-lit-" + std::to_string(getpid());
    options.video = false;
    options.animation = AnimationChoice::kNever;
    FlightResult result;
    ASSERT_TRUE(Fly(*panel, scenario, options, &result, &error)) << error;
    const std::vector<LampPeriods> lamps = LitPeriods(result.events, 5.0);
    ASSERT_EQ(lamps.size(), 1u);
    EXPECT_EQ(lamps[0].gauge, "TVK_lamp.overspd");
    const std::pair<double, double> expected[] = {{0.85, 1.2}, {2.8, 3.5}, {4.0, 5.0}};
    ASSERT_EQ(lamps[0].lit.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(lamps[0].lit[i].first, expected[i].first, 1e-6) << "period " << i;
        EXPECT_NEAR(lamps[0].lit[i].second, expected[i].second, 1e-6) << "period " << i;
    }
}

TEST(Timeline, AxisReadsInSecondsMinutesOrHoursByTheFlightsLength) {
    struct Case {
        double at, span;
        const char* label;
    };
    const Case cases[] = {
        {45, 52, "45 s"}, {90, 300, "1:30"}, {3599, 3000, "59:59"}, {5400, 36000, "1:30:00"}, {35999, 36000, "9:59:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(TimelineLabel(c.at, c.span), c.label) << c.at << " of " << c.span;
}

}  // namespace
