// TVK_lamp.overspd: lit while the airspeed (the icon's variable, knots) is
// above 150 and the flap input (LampVarB) is above 9000, both strictly.
#include "gauges/lamp/lamp_module.h"

double GAUGE_CALL FlapOverspeedLampValue(ModuleVar* var) {
    const double speed = var->value;
    // Refreshed on every call, whatever the speed, so LampVarB always holds
    // the value of this update.
    PanelService<VarServiceFn>(SERVICE_REFRESH_VAR)(&LampVarB);
    // A value that is not a number fails its comparison: dark.
    if (speed > 150.0 && LampVarB.value > 9000.0) return LampLit();
    return LampDark();
}
