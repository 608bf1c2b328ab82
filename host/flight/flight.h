// Flying a scenario on a panel: steps the panel through time, records the
// frames, the sound and what happened, and writes them to a folder as they
// come, so a long flight needs no more memory than a short one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/cockpit/panel.h"
#include "host/flight/cost_ledger.h"
#include "host/flight/flight_event.h"
#include "host/flight/scenario.h"

// When to write the animated WebP beside the video: it holds every frame
// until the end, so by default only short flights get one.
enum class AnimationChoice { kShortFlights, kAlways, kNever };

struct FlightOptions {
    std::string out_dir;
    int fps = 10;           // video and animation frames per second
    int sheet_frames = 12;  // pictures on the contact sheet
    bool video = true;      // flight.webm
    AnimationChoice animation = AnimationChoice::kShortFlights;
    double animation_limit = 120;  // seconds: longer flights get no WebP by default
    // The part of the scenario to fly, in its seconds; `to` < 0: to the end.
    double from = 0, to = -1;
    // Composites the panel's frame on every step, not only on the steps
    // filmed, as flights were once drawn: for side-by-side measurements.
    bool draw_every_step = false;
    // Called after each step with the fraction done, e.g. for a progress bar.
    std::function<void(double)> progress;
    // Called after each step, once its events are logged, with the step's
    // time and the events so far: where a check looks at the panel. The
    // panel's frame is composited only on steps that film it: call
    // Panel::DrawPending before looking at its pixels.
    std::function<void(double, const std::vector<FlightEvent>&)> after_step;
    // Called after each step's sound is mixed, with the step's time and its
    // samples; the panel's frame is still the step's: where a comparison
    // takes what the panel showed and sounded.
    std::function<void(double, const std::vector<int16_t>&)> after_sound;
};

struct FlightResult {
    std::vector<FlightEvent> events;
    // Paths of what was written; empty for an output not made (no WebP for a
    // long flight, no sound file for a flight without sound) or removed
    // because it could not be finished.
    std::string sheet_path, video_path, animation_path, sound_path, events_path, last_frame_path;
    std::string timeline_png_path, timeline_svg_path;
    int frames = 0;        // frames in the video (and the animation)
    double seconds = 0;    // flown
    int stopped_by = 0;    // the signal that stopped the flight early (stop_request.h), or 0
    // What each gauge cost per update over the steps flown.
    std::vector<GaugeCostRows> cost;
};

// False with a message on failure (a gauge failed, an output not written)
// and when a stop was requested (stopped_by). A flight cut off either way
// still finishes every output it can into a whole file holding the flight up
// to there, removes those it cannot, and says so in the message.
bool Fly(Panel& panel, const Scenario& scenario, const FlightOptions& options, FlightResult* result,
         std::string* error);
