// Small helpers for tests that read module records directly.
#pragma once

#include <cstddef>
#include <cstdint>

// An address as a number, for comparing with recorded service arguments.
inline uintptr_t W(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Records are packed to 4 bytes, so on a 64-bit host a pointer or double
// field may sit off its natural alignment: take it by value before comparing.
template <typename T>
T Field(T value) {
    return value;
}

// Whether every word of a reserved field is zero.
template <typename T, size_t N>
bool AllZero(const T (&words)[N]) {
    for (const T& w : words)
        if (w != 0) return false;
    return true;
}
