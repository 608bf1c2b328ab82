// The three bitmaps of a warning lamp: the background, the dark icon state and
// the lit icon state, each 150 by 48, pure black where they are transparent.
#pragma once

#include <string>

#include "tools/artwork/artwork_image.h"

enum class LampKind { OilPressure, FlapOverspeed };

struct LampBitmaps {
    RgbImage background;  // resource 4096
    RgbImage dark;        // resource 8192, icon state 0
    RgbImage lit;         // resource 8195, icon state 1
};

constexpr int kLampWidth = 150;
constexpr int kLampHeight = 48;

// Draws a lamp's bitmaps. Exits with a message when the legend font is missing.
LampBitmaps DrawLampBitmaps(LampKind kind);

// What the host shows: `over` drawn on `under`, pure black left out.
RgbImage Composite(const RgbImage& under, const RgbImage& over);
