// The flight at a glance: every variable of the panel over time in its unit,
// every lit period of every lamp, each gauge's cost per update (guest
// instructions, or a native timing), each gauge's sound starts, failures and clicks, on one time axis in
// minutes and seconds. Values are kept as a fixed number of min/max columns,
// so a ten-hour flight needs no more memory than a one-minute one.
#pragma once

#include <string>
#include <vector>

#include "host/cockpit/panel.h"
#include "host/flight/flight.h"
#include "host/flight/panel_variables.h"

class TimelineRecorder {
public:
    TimelineRecorder(std::vector<PanelVariable> variables, double from, double to, int columns = 1000);

    // Notes the panel's variables and each gauge's cost in the step just
    // taken, at scenario time t.
    void Record(double t, const Panel& panel);
    // Draws the timeline with the flight's events into a PNG and an SVG.
    bool Write(const std::vector<FlightEvent>& events, const std::string& title, const std::string& png_path,
               const std::string& svg_path, std::string* error) const;

private:
    struct Range {
        double low = 0, high = 0;
        bool seen = false;
    };
    std::vector<PanelVariable> variables_;
    double from_, to_;
    int columns_;
    std::vector<std::vector<Range>> ranges_;  // per variable, per column
    struct GaugeCosts {
        std::string gauge;
        CostUnit unit = CostUnit::kInstructions;
        std::vector<uint64_t> most;  // per column: the dearest update in it
    };
    std::vector<GaugeCosts> costs_;  // per gauge
};

// A lamp's lit periods over a flight, from its lamp_lit and lamp_dark
// events; a period still lit at the end closes at `end`.
struct LampPeriods {
    std::string gauge;
    std::vector<std::pair<double, double>> lit;  // from, to (seconds)
};
// Every lamp in the order it first shows up, with every period it was lit.
std::vector<LampPeriods> LitPeriods(const std::vector<FlightEvent>& events, double end);

// Text for a time on an axis `span` seconds long: "45 s", "12:30", "9:59:00".
std::string TimelineLabel(double seconds, double span);
