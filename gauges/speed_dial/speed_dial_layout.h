// The dial's element records that code reaches by name.
#pragma once

#include "panel/gauge_records.h"

// The Mach card's callback reads the angle at which the host last set the disc.
extern NeedleElement PointerDisc;
