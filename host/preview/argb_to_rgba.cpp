/*
 * Reorders pixels four at a time where SSE2 is present and one at a time otherwise, with both
 * loops sharing `x` and producing the same bytes.
 */
#include "host/preview/argb_to_rgba.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void ArgbToRgba(const uint32_t* from, uint8_t* to, int count) {
    int x = 0;
#ifdef __SSE2__
    // Four pixels at a time: every x86-64 has SSE2.
    const __m128i green = _mm_set1_epi32(0x0000FF00), low = _mm_set1_epi32(0x000000FF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i argb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        // Green is already in place, while red and blue trade ends: 0x80112233 becomes 0xFF332211,
        // stored little-endian as 11 22 33 FF.
        __m128i rgba = _mm_or_si128(_mm_and_si128(argb, green), alpha);
        rgba = _mm_or_si128(rgba, _mm_and_si128(_mm_srli_epi32(argb, 16), low));
        rgba = _mm_or_si128(rgba, _mm_slli_epi32(_mm_and_si128(argb, low), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), rgba);
    }
#endif
    // Takes the pixels left over, such as the last 3 of 7, or all of them without SSE2.
    for (; x < count; ++x) {
        const uint32_t argb = from[x];
        const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                 static_cast<uint8_t>(argb), 0xFF};
        std::memcpy(to + 4 * x, rgba, 4);
    }
}
