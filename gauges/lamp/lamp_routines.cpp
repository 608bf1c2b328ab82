// The lamp's initialize and kill: find the host's main window, open the
// warning sound on it and bind the standalone variables before the plain
// initialize; close the sound before the plain kill.
#include "gauges/lamp/lamp_module.h"
#include "sound/sound_player.h"

HWND HostWindow = nullptr;

uint32_t GAUGE_CALL LampGaugeInitialize(void) {
    HostWindow = FindWindowA("FS98MAIN", "Microsoft Flight Simulator 98");
    // Combat Flight Simulator runs the same panels under its own main window.
    if (HostWindow == nullptr) HostWindow = FindWindowA("MSCFSMAIN", "Microsoft Combat Flight Simulator");
    // Also with no window: the sound device may accept a null one.
    SoundInit(HostWindow);
    PanelService<VarServiceFn>(SERVICE_BIND_VAR)(&LampVarA);
    PanelService<VarServiceFn>(SERVICE_BIND_VAR)(&LampVarB);
    return GaugeInitialize();
}

uint32_t GAUGE_CALL LampGaugeKill(void) {
    SoundShutdown();
    return GaugeKill();
}
