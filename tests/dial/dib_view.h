// Reading a bitmap resource of a module: the device-independent bitmap the
// host gets (BITMAPINFOHEADER, palette, bottom-up rows), pixel by pixel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

struct DibView {
    uint32_t resource_size = 0;
    uint32_t header_size = 0;
    int width = 0;
    int height = 0;  // positive: rows stored bottom-up
    int planes = 0;
    int bits = 0;
    uint32_t compression = 0;
    uint32_t colours_used = 0;
    uint32_t colours_important = 0;
    const uint8_t* palette = nullptr;  // 256 RGBQUADs for 8 bits, else null
    const uint8_t* rows = nullptr;

    int RowBytes() const { return (width * bits / 8 + 3) & ~3; }
    // Palette index of an 8-bit pixel; (x, y) counted from the top left.
    int Index(int x, int y) const;
    // Colour as 0xRRGGBB.
    uint32_t Colour(int x, int y) const;
    uint32_t PaletteColour(int index) const;
};

// The bitmap resource `id` of `module`, or a message saying why it cannot be read.
bool ReadBitmapResource(HMODULE module, int id, DibView* view, std::string* error);

inline int Red(uint32_t c) { return (c >> 16) & 0xFF; }
inline int Green(uint32_t c) { return (c >> 8) & 0xFF; }
inline int Blue(uint32_t c) { return c & 0xFF; }
