// What each gauge of a panel costs per update over a flight: after every
// step, each routine's and value callback's cost in that step and the
// gauge's whole, gathered as smallest, median, largest and total (CostStats,
// bounded memory however long the flight).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/backend/module_backend.h"
#include "host/cockpit/panel.h"
#include "host/flight/cost_stats.h"

struct CostRow {
    std::string routine;  // a routine's name, a value callback's, or "whole update"
    uint64_t updates = 0; // steps in which it ran
    uint64_t min = 0, median = 0, max = 0, total = 0;
};

struct GaugeCostRows {
    std::string gauge;
    CostUnit unit = CostUnit::kInstructions;
    CostRow whole;                  // everything the gauge ran in a step
    std::vector<CostRow> routines;  // in the order first run
};

class CostLedger {
public:
    // Notes what every gauge of the panel ran in the step just taken.
    void Record(const Panel& panel);
    std::vector<GaugeCostRows> Rows() const;

private:
    struct Entry {
        std::string gauge;
        CostUnit unit = CostUnit::kInstructions;
        CostStats whole;
        std::vector<std::pair<std::string, CostStats>> routines;
    };
    std::vector<Entry> gauges_;
};

// The unit in words: "instructions", or "ns (timing, varies from run to run)".
std::string CostUnitWords(CostUnit unit);
// One compact table per gauge, for a command's text output.
std::string CostTables(const std::vector<GaugeCostRows>& gauges);
