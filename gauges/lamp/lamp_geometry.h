// Geometry of the warning lamps, in one place: the module's records and the
// artwork generator both take their numbers from here, so the lamp's size
// and its bitmaps' resource numbers are never written twice by hand.
// Plain constants only: the module is built without the C runtime.
#pragma once

// The icon's two states; the lit state is three above the dark one, as the
// host finds an icon's states. The background is the usual 4096.
enum LampResource : unsigned {
    LAMP_DARK_RESOURCE = 8192,  // icon state 0
    LAMP_LIT_RESOURCE = 8195,   // icon state 1
};

// Every lamp bitmap is this size, in pixels; the gauge is as wide.
inline constexpr int kLampWidth = 150;
inline constexpr int kLampHeight = 48;
inline constexpr int kLampIconStates = 2;
