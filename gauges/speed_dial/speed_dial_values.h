// The dial's value callbacks: the only code of the dial that decides what it
// shows. The host calls each with the address of its element's own variable.
#pragma once

#include "panel/gauge_records.h"

// OffFlag's state: 1.0 (flag hidden) while the variable is above 0, else 0.0.
double GAUGE_CALL OffFlagValue(ModuleVar* var);
// PointerDisc's and IndexPointer's speed in knots, held within the scale.
double GAUGE_CALL KnotsNeedleValue(ModuleVar* var);
// MachCard's angle in degrees, built from PointerDisc's current angle so that
// the Mach number stands in the disc's window beside the pointer.
double GAUGE_CALL MachCardValue(ModuleVar* var);
