// Little-endian fields of a PE32 file, read from unaligned bytes.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t U16(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

inline uint32_t U32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
