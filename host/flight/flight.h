// Flying a scenario on a panel: steps the panel through time, records the
// frames, the sound and what happened, and writes them to a folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/cockpit/panel.h"
#include "host/flight/scenario.h"

struct FlightEvent {
    double time;
    std::string source;  // gauge name, "sound" or "panel"
    std::string what;
    std::string detail;
};

struct FlightOptions {
    std::string out_dir;
    double step_rate = 20;    // panel updates per second
    double frame_rate = 8;    // animation frames per second
    int sheet_frames = 12;    // pictures on the contact sheet
    // Called after each step with the fraction done, e.g. for a progress bar.
    std::function<void(double)> progress;
    // Called after each step, once its events are logged, with the step's
    // time and the events so far: where a check looks at the panel.
    std::function<void(double, const std::vector<FlightEvent>&)> after_step;
};

struct FlightResult {
    std::vector<FlightEvent> events;
    std::string sheet_path, animation_path, wav_path, events_path, last_frame_path;
    int frames = 0;
};

// False with a message on failure (a gauge failed, an output not written).
bool Fly(Panel& panel, const Scenario& scenario, const FlightOptions& options, FlightResult* result,
         std::string* error);
