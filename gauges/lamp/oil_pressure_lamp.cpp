// TVK_lamp.press: lit while the oil pressure (host variable 0x94, on a scale
// where 16384 host units read 55) is below 20.
#include "gauges/lamp/lamp_module.h"
#include "panel/double_precision.h"

// The warning threshold in psi. Only a purpose-broken test build moves it,
// to show that the panel checks notice.
#ifndef OIL_PRESSURE_WARNING_PSI
#define OIL_PRESSURE_WARNING_PSI 20.0
#endif

double GAUGE_CALL OilPressureLampValue(ModuleVar* var) {
    const DoublePrecision fpu;
    // Divide first, then multiply: the order fixes the last bit at the threshold.
    const double pressure = var->value / 16384.0 * 55.0;
    // Below 20, and also a pressure that is not a number: warn rather than stay dark.
    return fpu.Return(pressure >= OIL_PRESSURE_WARNING_PSI ? LampDark() : LampLit());
}
