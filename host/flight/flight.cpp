#include "host/flight/flight.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "host/flight/flight_events.h"
#include "host/flight/flight_outputs.h"
#include "host/flight/output_check.h"
#include "host/flight/panel_variables.h"
#include "host/flight/scenario_player.h"
#include "host/flight/sound_file_writer.h"
#include "host/flight/sound_track.h"
#include "host/flight/stop_request.h"
#include "host/flight/timeline.h"
#include "host/flight/video_encoder_thread.h"

namespace {

// "t 9.0 s", then each of the panel's variables in its unit.
std::string Caption(const Panel& panel, const std::vector<PanelVariable>& variables, double t) {
    char time[32];
    std::snprintf(time, sizeof time, "t %.1f s", t);
    std::string caption = time;
    for (const PanelVariable& v : variables)
        caption += "   " + DescribeValue(v, const_cast<Panel&>(panel).variables().Get(v.id));
    return caption;
}

// The stretch of the scenario flown, in its seconds.
struct Span {
    double from, to;
    double seconds() const { return to - from; }
};

bool ChooseSpan(const Scenario& scenario, const FlightOptions& options, Span* span, std::string* error) {
    span->from = options.from;
    span->to = options.to < 0 ? scenario.duration : std::min(options.to, scenario.duration);
    char text[160];
    if (options.from < 0 || options.from > scenario.duration) {
        std::snprintf(text, sizeof text, "--from %g is outside the scenario (0 to %g s)", options.from,
                      scenario.duration);
    } else if (span->to < span->from) {
        std::snprintf(text, sizeof text, "--to %g comes before --from %g", options.to, options.from);
    } else {
        return true;
    }
    *error = text;
    return false;
}

// When contact sheet picture `index` is taken: evenly spread over the span.
double SheetTime(const Span& span, const FlightOptions& options, int index) {
    return options.sheet_frames > 1 ? span.from + span.seconds() * index / (options.sheet_frames - 1) : span.from;
}

// The writers that take the flight's outputs as they come.
struct Outputs {
    std::unique_ptr<VideoEncoderThread> video;
    std::unique_ptr<AnimationWriter> animation;
    std::unique_ptr<SoundFileWriter> sound;
    std::unique_ptr<TimelineRecorder> timeline;
    std::vector<PanelVariable> variables;
    std::vector<SheetPicture> sheet;
    int next_sheet = 0;
    int frames = 0;
};

// Creates the output folder, proves it writable and opens the writers,
// before the first frame: a bad folder fails at once, not after the flight.
bool PrepareOutputs(const Panel& panel, const Span& span, const FlightOptions& options, FlightResult* result,
                    Outputs* outputs, std::string* error) {
    const std::string& out_dir = options.out_dir;
    std::error_code failed;
    std::filesystem::create_directories(out_dir, failed);
    if (failed || !std::filesystem::is_directory(out_dir)) {
        *error = out_dir + ": cannot create the output folder" + (failed ? " (" + failed.message() + ")" : "");
        return false;
    }
    if (access(out_dir.c_str(), W_OK | X_OK) != 0) {
        *error = out_dir + ": the output folder is not writable";
        return false;
    }
    if (!CheckFlightOutputs(out_dir, {}, error)) return false;
    if (options.fps < 1 || options.fps > 60) {
        *error = "frames per second must be from 1 to 60, not " + std::to_string(options.fps);
        return false;
    }
    *result = FlightResult();
    std::string dir = out_dir + "/";
    result->sheet_path = dir + kFlightFiles.sheet;
    result->events_path = dir + kFlightFiles.events;
    result->last_frame_path = dir + kFlightFiles.last_frame;
    result->timeline_png_path = dir + kFlightFiles.timeline_png;
    result->timeline_svg_path = dir + kFlightFiles.timeline_svg;
    result->sound_path = dir + kFlightFiles.sound;
    std::error_code ignored;
    std::filesystem::remove(result->sound_path, ignored);  // a silent flight leaves none behind

    cairo_surface_t* frame = panel.frame();
    const int width = cairo_image_surface_get_width(frame), height = cairo_image_surface_get_height(frame);
    const SoundTrack track;
    if (options.video) {
        result->video_path = dir + kFlightFiles.video;
        std::unique_ptr<VideoWriter> writer =
            VideoWriter::Open(result->video_path, width, height, options.fps, static_cast<int>(track.rate()), error);
        if (!writer) return false;
        outputs->video = std::make_unique<VideoEncoderThread>(std::move(writer));
    }
    if (options.animation == AnimationChoice::kAlways ||
        (options.animation == AnimationChoice::kShortFlights && span.seconds() <= options.animation_limit)) {
        result->animation_path = dir + kFlightFiles.animation;
        outputs->animation = std::make_unique<AnimationWriter>(width, height);
    }
    outputs->sound = std::make_unique<SoundFileWriter>(result->sound_path, track.rate());
    outputs->variables = PanelVariables(panel);
    outputs->timeline = std::make_unique<TimelineRecorder>(outputs->variables, span.from, span.to);
    return true;
}

// Puts the scenario's state at `t` on the panel (the player's rule: the
// first step starts play there) and logs the step's failure rows and clicks.
void ApplyScenario(Panel& panel, const Scenario& scenario, double t, std::optional<double> previous,
                   std::vector<FlightEvent>* events) {
    const ScenarioState state = ScenarioStateAt(scenario, t, previous);
    const std::vector<PanelClick> clicks = ApplyScenarioState(panel, state);
    for (const ScenarioFailure& f : state.failures) events->push_back(FlightEvent::Failure(t, f.key, f.active));
    for (size_t i = 0; i < clicks.size(); ++i) {
        const ScenarioClick& c = state.clicks[i];
        const PanelClick& click = clicks[i];
        const std::string name = click.gauge >= 0 ? panel.gauges()[click.gauge]->name() : "";
        events->push_back(FlightEvent::Click(t, click.gauge, name, c.x, c.y, click.hit.in_area, click.hit.event_id));
    }
}

// Whether the step at time `t` hands a frame to the video, the animation or
// the contact sheet: only then need the panel's picture be composited.
bool PictureDue(const Span& span, const FlightOptions& options, double t, const Outputs& outputs) {
    if (t + 1e-9 >= span.from + static_cast<double>(outputs.frames) / options.fps) return true;
    if (outputs.next_sheet >= options.sheet_frames) return false;
    return t + 1e-9 >= SheetTime(span, options, outputs.next_sheet);
}

// Hands the frame to the video and the animation when their turn has come
// (again, should frames come faster than steps), and keeps it for the
// contact sheet at its evenly spread moments.
bool TakePictures(const Panel& panel, const Span& span, const FlightOptions& options, double t, Outputs* outputs,
                  std::string* error) {
    cairo_surface_t* frame = panel.frame();
    while (t + 1e-9 >= span.from + static_cast<double>(outputs->frames) / options.fps) {
        const double at = static_cast<double>(outputs->frames) / options.fps;
        if (outputs->video && !outputs->video->AddFrame(frame)) return outputs->video->Finish(error);
        if (outputs->animation && !outputs->animation->Add(frame, static_cast<int>(std::lround(at * 1000)))) {
            *error = "the animation could not be encoded";
            return false;
        }
        ++outputs->frames;
    }
    if (outputs->next_sheet < options.sheet_frames && t + 1e-9 >= SheetTime(span, options, outputs->next_sheet)) {
        outputs->sheet.push_back({CopySurface(frame), Caption(panel, outputs->variables, t)});
        ++outputs->next_sheet;
    }
    return true;
}

// Removes an output that could not be finished: a part-written file that
// no player opens is worse than none.
void Discard(std::string* path, std::vector<std::string>* removed) {
    std::error_code ignored;
    if (!path->empty() && std::filesystem::remove(*path, ignored)) removed->push_back(*path);
    path->clear();
}

// Closes the video, animation and sound, and writes the contact sheet,
// events, timeline and last frame. Each output is finished when it can be
// and removed when it cannot; false with the first failure's message (left
// out when it is `known`, the failure that cut the flight off) and what was
// removed.
bool WriteOutputs(const Panel& panel, const Scenario& scenario, Outputs& outputs, int end_ms, FlightResult* result,
                  const std::string& known, std::string* error) {
    std::string first, failure;
    std::vector<std::string> removed;
    bool finished = true;
    auto keep = [&](bool ok, std::initializer_list<std::string*> paths) {
        if (ok) return;
        finished = false;
        if (first.empty() && failure != known) first = failure;
        for (std::string* path : paths) Discard(path, &removed);
    };
    if (outputs.video) {
        const bool ok = outputs.video->Finish(&failure);
        outputs.video.reset();
        keep(ok, {&result->video_path});
    }
    if (outputs.animation) keep(outputs.animation->Write(result->animation_path, end_ms, &failure), {&result->animation_path});
    keep(outputs.sound->Finish(&failure), {&result->sound_path});
    if (!outputs.sound->audible()) result->sound_path.clear();
    const std::string title = "panelhost: " + scenario.name;
    if (outputs.sheet.empty()) result->sheet_path.clear();  // stopped before the first step
    else keep(WriteContactSheet(outputs.sheet, title, result->sheet_path, &failure), {&result->sheet_path});
    keep(WriteEvents(result->events, result->events_path, &failure), {&result->events_path});
    keep(outputs.timeline->Write(result->events, title, result->timeline_png_path, result->timeline_svg_path, &failure),
         {&result->timeline_png_path, &result->timeline_svg_path});
    keep(SavePng(panel.frame(), result->last_frame_path, &failure), {&result->last_frame_path});
    if (finished) return true;
    *error = first;
    for (size_t i = 0; i < removed.size(); ++i)
        *error += (i == 0 ? (first.empty() ? "" : "; ") + std::string("removed, unfinished: ") : ", ") + removed[i];
    return false;
}

}  // namespace

bool Fly(Panel& panel, const Scenario& scenario, const FlightOptions& options, FlightResult* result,
         std::string* error) {
    Span span;
    Outputs outputs;
    if (!ChooseSpan(scenario, options, &span, error) || !PrepareOutputs(panel, span, options, result, &outputs, error))
        return false;
    ResetSoundDevice();
    SoundTrack track;
    std::map<uint32_t, int32_t> volumes;  // last volume per buffer, to log changes only
    std::vector<std::vector<uint32_t>> before = IconStates(panel);

    // The panel's host decides how often it updates.
    const double step_rate = panel.state().host.update_rate;
    const double dt = 1.0 / step_rate;
    const int steps = static_cast<int>(std::ceil(span.seconds() * step_rate - 1e-9)) + 1;
    // A failure or a stop request ends the stepping; the outputs are then
    // finished up to the last whole step.
    std::string failure;
    int flown = 0;
    CostLedger cost;
    for (; flown < steps && !StopSignal(); ++flown) {
        const int i = flown;
        const double t = span.from + i * dt;
        const std::optional<double> previous = i == 0 ? std::nullopt : std::optional<double>(span.from + (i - 1) * dt);
        ApplyScenario(panel, scenario, t, previous, &result->events);
        const bool picture = options.draw_every_step || i == steps - 1 || PictureDue(span, options, t, outputs);
        if (!panel.Step(picture)) {
            failure = panel.error();
            break;
        }
        cost.Record(panel);
        CollectIconEvents(panel, i == 0, t, &before, &result->events);
        CollectSoundEvents(panel, t, &volumes, &result->events);
        if (options.after_step) options.after_step(t, result->events);
        const std::vector<int16_t>& sound = track.Advance(dt);
        if (options.after_sound) options.after_sound(t, sound);
        if (!outputs.sound->Add(sound, &failure)) break;
        if (outputs.video && !outputs.video->AddSound(sound)) {
            outputs.video->Finish(&failure);
            break;
        }
        outputs.timeline->Record(t, panel);
        if (!TakePictures(panel, span, options, t, &outputs, &failure)) break;
        if (options.progress) options.progress(static_cast<double>(i + 1) / steps);
    }
    result->frames = outputs.frames;
    result->seconds = flown * dt;
    result->cost = cost.Rows();
    result->stopped_by = failure.empty() && flown < steps ? StopSignal() : 0;
    const int end_ms = static_cast<int>(std::lround(flown * dt * 1000));
    std::string unwritten;
    const bool written = WriteOutputs(panel, scenario, outputs, end_ms, result, failure, &unwritten);
    if (failure.empty() && result->stopped_by == 0) {
        if (!written) *error = unwritten;
        return written;
    }
    char where[64];
    std::snprintf(where, sizeof where, " at t=%.2f s of %.2f s", span.from + flown * dt, span.to);
    *error = failure.empty() ? std::string("stopped by ") + StopSignalName(result->stopped_by) + where
                             : failure + "; the flight stopped" + where;
    *error += "; its outputs hold the flight up to there" + (written ? "" : "; " + unwritten);
    return false;
}
