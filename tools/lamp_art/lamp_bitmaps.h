// The three bitmaps of a warning lamp: the background, the dark icon state and
// the lit icon state, each kLampWidth by kLampHeight, pure black where they
// are transparent.
#pragma once

#include <string>

#include "gauges/lamp/lamp_geometry.h"
#include "tools/artwork/artwork_image.h"

enum class LampKind { OilPressure, FlapOverspeed };

struct LampBitmaps {
    RgbImage background;  // resource 4096
    RgbImage dark;        // LAMP_DARK_RESOURCE, icon state 0
    RgbImage lit;         // LAMP_LIT_RESOURCE, icon state 1
};

// Draws a lamp's bitmaps. Exits with a message when the legend font is missing.
LampBitmaps DrawLampBitmaps(LampKind kind);

// What the host shows: `over` drawn on `under`, pure black left out.
RgbImage Composite(const RgbImage& under, const RgbImage& over);
