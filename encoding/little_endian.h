// Little-endian 16- and 32-bit fields at any byte position, as PE files,
// bitmaps and RIFF files store them. Byte by byte, so alignment and the
// machine's own byte order never matter.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint16_t ReadLe16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

inline uint32_t ReadLe32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

inline void WriteLe16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void WriteLe32(uint8_t* at, uint32_t value) {
    WriteLe16(at, value);
    WriteLe16(at + 2, value >> 16);
}

// At byte `at` of a byte container (std::vector<uint8_t>, std::string); the
// caller has checked that the field lies inside it.
template <class Bytes>
uint16_t ReadLe16At(const Bytes& bytes, size_t at) {
    return ReadLe16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

template <class Bytes>
uint32_t ReadLe32At(const Bytes& bytes, size_t at) {
    return ReadLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

template <class Bytes>
void WriteLe16At(Bytes& bytes, size_t at, uint32_t value) {
    WriteLe16(reinterpret_cast<uint8_t*>(&bytes[0]) + at, value);
}

template <class Bytes>
void WriteLe32At(Bytes& bytes, size_t at, uint32_t value) {
    WriteLe32(reinterpret_cast<uint8_t*>(&bytes[0]) + at, value);
}

// Appended to a byte container (std::vector<uint8_t>, std::string).
template <class Bytes>
void AppendLe16(Bytes& out, uint32_t value) {
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>(value & 0xFF));
    out.push_back(static_cast<Byte>(value >> 8 & 0xFF));
}

template <class Bytes>
void AppendLe32(Bytes& out, uint32_t value) {
    AppendLe16(out, value & 0xFFFF);
    AppendLe16(out, value >> 16);
}
