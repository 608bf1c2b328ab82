// A flight: host variables over time, failure keys raised and cleared, and
// clicks, as the `fly` command plays them.
//
// Scenario CSV: a header row naming the columns, then one row per moment.
//   time            seconds from the start, ascending (first column)
//   NAME or ID      a variable (see `panelhost --help`); values in the
//                   name's unit, raw for a numeric id; between two rows the
//                   value moves linearly; an empty cell leaves the variable
//                   to its neighbouring rows
//   failure:KEY     1 raises failure key KEY at that time, 0 clears it
//   click           "X:Y", a click at that panel point at that time
// Lines starting with '#' are comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScenarioPoint {
    double time;
    double value;  // raw host units
};

struct ScenarioTrack {
    uint32_t var_id;
    std::vector<ScenarioPoint> points;
};

struct ScenarioFailure {
    double time;
    uint32_t key;
    bool active;
};

struct ScenarioClick {
    double time;
    int x, y;
};

struct Scenario {
    std::string name;
    double duration = 0;
    std::vector<ScenarioTrack> tracks;
    std::vector<ScenarioFailure> failures;  // by time
    std::vector<ScenarioClick> clicks;      // by time
};

// Value of a track at time t: linear between points, held beyond the ends.
double TrackValue(const ScenarioTrack& track, double t);

bool ReadScenarioFile(const std::string& path, Scenario* scenario, std::string* error);
bool ParseScenario(const std::string& text, const std::string& origin, Scenario* scenario, std::string* error);

// The built-in flight: take-off with flaps out past 150 kt, flaps up, climb
// to high speed and Mach, clicks on the index buttons, a failure, an oil
// pressure loss, and power off so the OFF flag shows.
Scenario DefaultScenario();
