#include "host/preview/variable_controls.h"

#include "host/cockpit/variable_units.h"

namespace {

struct ControlEntry {
    uint32_t id;
    VariableControl control;
};

// Mach and oil pressure in the units a pilot reads. Power and the standalone
// variables are switches.
const ControlEntry kControls[] = {
    {0x3D, {0, 900, 1, 1, "kt", 0}},
    {0x74, {0, 900, 1, 1, "kt", 0}},
    {kMachScale.id, {0, 2.5, 0.001, UnitPerRaw(kMachScale), "M", 3}},
    {kOilPressureScale.id, {0, 80, 0.1, UnitPerRaw(kOilPressureScale), "psi", 1}},
    {329, {0, 16383, 1, 1, "flap", 0}},
    {1, {0, 1, 1, 1, "on", 0}},
    {141, {0, 1, 1, 1, "", 0}},
};

}  // namespace

VariableControl ControlForVariable(uint32_t id) {
    for (const ControlEntry& entry : kControls) {
        if (entry.id == id) return entry.control;
    }
    return VariableControl{};
}
