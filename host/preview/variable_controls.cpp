#include "host/preview/variable_controls.h"

namespace {

struct ControlEntry {
    uint32_t id;
    VariableControl control;
};

// Mach: 65535 raw units stand for Mach 3.2. Oil pressure: 16384 raw units
// read 55 on the lamp's scale. Power and the standalone variables are switches.
const ControlEntry kControls[] = {
    {0x3D, {0, 900, 1, 1, "kt", 0}},
    {0x74, {0, 900, 1, 1, "kt", 0}},
    {0x40, {0, 2.5, 0.001, 3.2 / 65535.0, "M", 3}},
    {0x94, {0, 80, 0.1, 55.0 / 16384.0, "psi", 1}},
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
