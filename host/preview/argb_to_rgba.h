// The page's pixel order from cairo's: the frame goes to the browser as
// R, G, B, A bytes, as canvas image data wants them.
#pragma once

#include <cstdint>

// `count` pixels of native-endian ARGB to R, G, B, A bytes, made opaque
// (the panel frame is).
void ArgbToRgba(const uint32_t* from, uint8_t* to, int count);
