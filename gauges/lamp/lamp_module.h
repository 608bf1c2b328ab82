// What the warning lamp layout shares with each lamp's value callback.
//
// Both lamps are this one layout; a lamp's build supplies its configuration as
// compile definitions: LAMP_GAUGE_NAME, LAMP_MODULE_FILE_NAME, LAMP_ICON_VAR_ID,
// LAMP_VAR_B_ID and LAMP_VALUE_CALLBACK.
#pragma once

#include <stdint.h>

#include "panel/gauge_frame.h"
#include "platform/platform.h"

// Standalone host variables, bound at initialize. Only the flap lamp reads
// one of them (LampVarB, refreshed by its value callback).
extern ModuleVar LampVarA;
extern ModuleVar LampVarB;

// The host simulator's main window, or null; handed to the sound player.
extern HWND HostWindow;
// 1 while the warning has been started for the lighting in progress.
extern int32_t WarningSounded;

// The lamp versions of two gauge routines: their own work, then the plain routine.
uint32_t GAUGE_CALL LampGaugeInitialize(void);
uint32_t GAUGE_CALL LampGaugeKill(void);

// The lighting rule, applied once a callback has decided: starts the warning
// once per lighting and mutes it on every dark update. Each returns the icon state.
double LampLit(void);
double LampDark(void);

// The value callbacks of the lamp icon; each lamp builds one of them.
double GAUGE_CALL OilPressureLampValue(ModuleVar* var);
double GAUGE_CALL FlapOverspeedLampValue(ModuleVar* var);
