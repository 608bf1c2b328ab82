// The host variables a panel's modules use, with a name and a unit people
// read, for captions and the timeline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cockpit/panel.h"

struct PanelVariable {
    uint32_t id;
    std::string name;   // "airspeed", or "0x1A" for one the variable table does not name
    std::string unit;   // the table's: "kt", "psi", "raw" (host units, as flaps and unnamed ones)
    double raw_per_unit;
};

// Every variable an element shows or a module bound, in id order.
std::vector<PanelVariable> PanelVariables(const Panel& panel);

// "airspeed 250 kt", "mach 0.92", "flaps 16383 raw", "0x8D 3 raw": a value in its unit.
std::string DescribeValue(const PanelVariable& variable, double raw);
