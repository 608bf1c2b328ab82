// How the page presents each host variable: the slider's range in the unit a
// pilot reads (knots, Mach, the oil lamp's scale) and the factor from raw
// host units to that unit.
#pragma once

#include <cstdint>

struct VariableControl {
    double min = 0;           // slider range, in display units
    double max = 65535;
    double step = 1;
    double scale = 1;         // display value = raw value * scale
    const char* unit = "";    // display unit
    int decimals = 0;         // digits shown after the point
};

// The control for a variable id; ids without an entry get a plain 0..65535 slider.
VariableControl ControlForVariable(uint32_t id);
