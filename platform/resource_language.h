// Which language of a resource a module gets when it has the resource in
// several: language neutral, then US English, then the lowest language id.
// Both backends follow this one rule, so a module finds the same bytes
// natively and on the emulated CPU.
#pragma once

#include <stdint.h>

// Lower is preferred.
inline uint32_t ResourceLanguageRank(uint16_t language) {
    if (language == 0) return 0;
    if (language == 0x409) return 1;
    return 2u + language;
}
