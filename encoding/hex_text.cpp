/*
 * Formats into a fixed buffer: "0x", sixteen digits and the NUL fit.
 */
#include "encoding/hex_text.h"

#include <cstdio>

std::string HexText(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}
