#include "gauges/speed_dial/speed_dial_values.h"

#include "gauges/speed_dial/dial_geometry.h"
#include "gauges/speed_dial/speed_dial_layout.h"
#include "panel/double_precision.h"

// Each test is written so that a value that is not a number falls through to
// the last branch: comparisons with NaN are false.

double GAUGE_CALL OffFlagValue(ModuleVar* var) {
    if (var->value > 0.0) return 1.0;
    return 0.0;
}

double GAUGE_CALL KnotsNeedleValue(ModuleVar* var) {
    const double v = var->value;
    if (v > kKnotsScaleTop) return kKnotsScaleTop;
    if (v >= 0.0) return v;
    return 0.0;
}

// The Mach variable counts 65535 units for Mach 3.2.
static constexpr double kMachVariableFullScale = 65535.0;
static constexpr double kMachAtFullScale = 3.2;
// The card's zero is at the top of its image, the disc's window to the right
// in the disc's image: a quarter turn apart.
static constexpr double kCardZeroToWindow = 90.0;

double GAUGE_CALL MachCardValue(ModuleVar* var) {
    const DoublePrecision fpu;
    double mach = var->value / kMachVariableFullScale * kMachAtFullScale;
    // Keep the blank arc past the last numeral out of the window; a negative
    // Mach number is left as it is and turns the card the other way.
    if (mach > kCardLastMach) mach = kCardLastMach;
    const double turn = mach / kCardFullTurnMach * 360.0;
    double angle = PointerDisc.current_angle - turn + kCardZeroToWindow;
    // One correction only: 0 and 360 themselves stay as they are.
    if (angle > 360.0) {
        angle -= 360.0;
    } else if (angle < 0.0) {
        angle += 360.0;
    }
    return fpu.Return(angle);
}
