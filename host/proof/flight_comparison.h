// One scenario flown on two panels (two modules, two layouts, or the native
// and the win32 build of the same gauges) and held against each other: the
// frames step by step, the event logs and the sound. The two flights cannot
// run side by side in one process (they share the sound device, and a module
// loaded twice shares its state), so A flies first for its outputs and
// events, then B flies while A flies again in a child process that passes
// its frames and sound on (FlightRelay), and each step is compared as it
// comes: nothing is stored that grows with the flight.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/cockpit/panel.h"
#include "host/flight/flight.h"
#include "host/flight/scenario.h"
#include "host/proof/event_difference.h"

// One side: what it is called, and how to open its panel (null with a
// message on failure). Opened only when its turn comes, after the other
// side's panel is gone.
struct ComparedSide {
    std::string label;
    std::function<std::unique_ptr<Panel>(std::string* error)> open;
};

struct CompareOptions {
    std::string out_dir;      // compare-sheet.png, and each flight's own outputs in a/ and b/
    int tolerance = 0;        // largest colour channel difference still taken as equal
    int sound_tolerance = 0;  // largest sample difference still taken as equal
    int sheet_moments = 6;    // evenly spread rows on the sheet, besides the first and largest difference
    std::function<void(double)> progress;  // fraction of both flights done
};

// A pixel the comparison points at.
struct FrameFinding {
    double time = -1;  // the step's; below 0: nothing found
    int difference = 0;
    int x = -1, y = -1;  // panel pixel
    std::string gauge;   // the gauge drawn there ("A / B" when they differ), or "backdrop"
    bool found() const { return time >= 0; }
};

struct SoundFinding {
    double time = -1;  // of the sample; below 0: nothing found
    int difference = 0;
    bool found() const { return time >= 0; }
};

struct ComparisonReport {
    size_t steps = 0;
    int a_width = 0, a_height = 0, b_width = 0, b_height = 0;
    FrameFinding first_frame;    // the first step differing beyond the tolerance
    FrameFinding largest_frame;  // the largest difference of the flight, where first seen
    size_t differing_steps = 0;  // steps differing beyond the tolerance
    std::vector<EventDifference> events;
    SoundFinding first_sound;    // the first sample differing beyond the sound tolerance
    SoundFinding largest_sound;  // the largest sample difference, where first heard
    FlightResult a, b;           // each flight's own outputs and events
    std::string sheet_path;

    bool sizes_differ() const { return a_width != b_width || a_height != b_height; }
    bool equal() const { return !sizes_differ() && !first_frame.found() && events.empty() && !first_sound.found(); }
};

// Both panels are opened before anything flies. False with a message when a
// panel cannot be opened, a flight fails or is stopped (its FlightResult's
// stopped_by) or an output cannot be written; differences are not failures.
bool CompareFlights(const Scenario& scenario, const ComparedSide& a, const ComparedSide& b,
                    const CompareOptions& options, ComparisonReport* report, std::string* error);
