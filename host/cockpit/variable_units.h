// The host variables whose raw units are not the unit a pilot reads, in one
// place for the names, the preview's controls and the flight captions.
// A value in the unit = raw value * unit_at_full_scale / raw_full_scale.
#pragma once

#include <cstdint>

struct VariableScale {
    uint32_t id;
    double raw_full_scale;
    double unit_at_full_scale;
};

inline constexpr double RawPerUnit(const VariableScale& scale) {
    return scale.raw_full_scale / scale.unit_at_full_scale;
}
inline constexpr double UnitPerRaw(const VariableScale& scale) {
    return scale.unit_at_full_scale / scale.raw_full_scale;
}

// Mach number: 65535 raw units are Mach 3.2.
inline constexpr VariableScale kMachScale = {0x40, 65535.0, 3.2};
// Oil pressure: 16384 raw units read 55 psi.
inline constexpr VariableScale kOilPressureScale = {0x94, 16384.0, 55.0};
