// The six bitmaps of the airspeed dial, each drawn from the dial's geometry.
// Pure black is left wherever an image must let what lies beneath show.
#pragma once

#include "tools/artwork/artwork_image.h"

RgbImage DrawDialFace();        // 4096: bezel, face, knots scale
RgbImage DrawPointerDisc();     // 8192: disc with window, pointer and diamond
RgbImage DrawOffFlag();         // 8195: the OFF flag shown
RgbImage DrawOffFlagHidden();   // 8198: the flag hidden
RgbImage DrawMachCard();        // 8201: the Mach card (24 bits)
RgbImage DrawIndexPointer();    // 8208: the yellow index pointer
