#include "host/flight/flight.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "host/flight/flight_outputs.h"
#include "host/flight/sound_track.h"
#include "panel/gauge_records.h"

namespace {

std::string Seconds(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", t);
    return text;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

bool IsLamp(const Gauge& gauge) { return gauge.name().find("lamp") != std::string::npos; }

// Icon states of every gauge, to notice lamps lighting and going dark.
std::vector<std::vector<uint32_t>> IconStates(const Panel& panel) {
    std::vector<std::vector<uint32_t>> states;
    for (const auto& g : panel.gauges()) {
        states.emplace_back();
        for (const GaugeElement& e : g->elements())
            if (e.type == ELEMENT_ICON) states.back().push_back(e.state);
    }
    return states;
}

std::string Caption(const Panel& panel, double t) {
    const HostVariables& v = const_cast<Panel&>(panel).variables();
    char text[96];
    std::snprintf(text, sizeof text, "t %.1f s   %.0f kt   M %.2f", t, v.Get(0x3D), v.Get(0x40) * 3.2 / 65535.0);
    return text;
}

SurfacePtr Copy(cairo_surface_t* frame) {
    SurfacePtr copy = NewSurface(cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame));
    cairo_t* cr = cairo_create(copy.get());
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

bool WriteEvents(const std::vector<FlightEvent>& events, const std::string& path, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "w");
    bool ok = file && std::fprintf(file, "time,source,event,detail\n") > 0;
    for (const FlightEvent& e : events) {
        if (!ok) break;
        ok = std::fprintf(file, "%s,%s,%s,%s\n", Seconds(e.time).c_str(), CsvField(e.source).c_str(),
                          e.what.c_str(), CsvField(e.detail).c_str()) > 0;
    }
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) *error = path + ": cannot write the events file";
    return ok;
}

}  // namespace

bool Fly(Panel& panel, const Scenario& scenario, const FlightOptions& options, FlightResult* result,
         std::string* error) {
    std::error_code failed;
    std::filesystem::create_directories(options.out_dir, failed);
    if (failed || !std::filesystem::is_directory(options.out_dir)) {
        *error = options.out_dir + ": cannot create the output folder" + (failed ? " (" + failed.message() + ")" : "");
        return false;
    }
    *result = FlightResult();
    std::string dir = options.out_dir + "/";
    result->sheet_path = dir + "contact-sheet.png";
    result->animation_path = dir + "flight.webp";
    result->wav_path = dir + "warning-sound.wav";
    result->events_path = dir + "events.csv";
    result->last_frame_path = dir + "last-frame.png";

    ResetSoundDevice();
    SoundTrack track;
    cairo_surface_t* frame = panel.frame();
    AnimationWriter animation(cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame));
    std::vector<SheetPicture> sheet;
    std::map<std::string, int32_t> volumes;  // last volume per buffer, to log changes only
    auto& events = result->events;

    const double dt = 1.0 / options.step_rate;
    const int steps = static_cast<int>(std::ceil(scenario.duration * options.step_rate)) + 1;
    size_t next_failure = 0, next_click = 0;
    int next_sheet = 0;
    double next_frame = 0;
    std::vector<std::vector<uint32_t>> before = IconStates(panel);
    for (int i = 0; i < steps; ++i) {
        double t = i * dt;
        // A track holds its variable up to its last point; after that the
        // variable is free, so clicks on the panel can move it.
        for (const ScenarioTrack& s : scenario.tracks)
            if (!s.points.empty() && t - dt < s.points.back().time) panel.variables().Set(s.var_id, TrackValue(s, t));
        for (; next_failure < scenario.failures.size() && scenario.failures[next_failure].time <= t + 1e-9;
             ++next_failure) {
            const ScenarioFailure& f = scenario.failures[next_failure];
            panel.SetFailure(f.key, f.active);
            events.push_back({t, "panel", f.active ? "failure_raised" : "failure_cleared", "key " + std::to_string(f.key)});
        }
        for (; next_click < scenario.clicks.size() && scenario.clicks[next_click].time <= t + 1e-9; ++next_click) {
            const ScenarioClick& c = scenario.clicks[next_click];
            PanelClick click = panel.Click(c.x, c.y);
            std::string where = std::to_string(c.x) + ":" + std::to_string(c.y);
            std::string source = click.gauge >= 0 ? panel.gauges()[click.gauge]->name() : "panel";
            std::string detail = where + (click.hit.in_area ? " event " + Hex(click.hit.event_id) : " no area");
            events.push_back({t, source, "click", detail});
        }
        if (!panel.Step()) {
            *error = panel.error();
            return false;
        }
        std::vector<std::vector<uint32_t>> now = IconStates(panel);
        for (size_t g = 0; g < now.size(); ++g) {
            const Gauge& gauge = *panel.gauges()[g];
            for (size_t k = 0; k < now[g].size(); ++k) {
                if (i > 0 && now[g][k] == before[g][k]) continue;
                if (IsLamp(gauge))
                    events.push_back({t, gauge.name(), now[g][k] ? "lamp_lit" : "lamp_dark", ""});
                else if (i > 0)
                    events.push_back({t, gauge.name(), "icon_state", "state " + std::to_string(now[g][k])});
            }
        }
        before = now;
        for (const DeviceEvent& e : TakeSoundEvents()) {
            if (e.what == "volume") {
                std::string buffer = e.detail.substr(0, e.detail.rfind(' '));
                int32_t volume = std::atoi(e.detail.c_str() + e.detail.rfind(' ') + 1);
                auto known = volumes.find(buffer);
                if (known != volumes.end() && known->second == volume) continue;
                volumes[buffer] = volume;
            }
            events.push_back({t, "sound", e.what, e.detail});
        }
        if (options.after_step) options.after_step(t, events);
        track.Advance(dt);
        if (t + 1e-9 >= next_frame) {
            animation.Add(frame, static_cast<int>(std::lround(t * 1000)));
            next_frame += 1.0 / options.frame_rate;
            ++result->frames;
        }
        double sheet_time = options.sheet_frames > 1
                                ? scenario.duration * next_sheet / (options.sheet_frames - 1)
                                : 0.0;
        if (next_sheet < options.sheet_frames && t + 1e-9 >= sheet_time) {
            sheet.push_back({Copy(frame), Caption(panel, t)});
            ++next_sheet;
        }
        if (options.progress) options.progress(static_cast<double>(i + 1) / steps);
    }
    int end_ms = static_cast<int>(std::lround(steps * dt * 1000));
    return animation.Write(result->animation_path, end_ms, error) &&
           WriteContactSheet(sheet, "panelhost: " + scenario.name, result->sheet_path, error) &&
           track.WriteWav(result->wav_path, error) && WriteEvents(events, result->events_path, error) &&
           SavePng(frame, result->last_frame_path, error);
}
