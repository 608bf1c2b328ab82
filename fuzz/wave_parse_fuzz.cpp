// Fuzzes the bounded RIFF walk with every choice of out-locations. It must
// never read outside the input, and what it accepts must lie inside it and
// agree with the plain walk, which visits the same chunks.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "sound/wav_reader.h"

namespace {

struct Result {
    int found;
    const void* format;
    const uint8_t* data;
    uint32_t size;
};

template <typename Walk>
Result Run(unsigned ask, Walk walk) {
    Result r = {0, nullptr, nullptr, 0};
    r.found = walk((ask & 1) ? &r.format : nullptr, (ask & 2) ? &r.data : nullptr, (ask & 4) ? &r.size : nullptr);
    return r;
}

void Require(bool holds) {
    if (!holds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t length) {
    if (length > UINT32_MAX) return 0;
    const uint8_t* end = input + length;
    for (unsigned ask = 0; ask < 8; ++ask) {
        const Result bounded = Run(ask, [&](const void** f, const uint8_t** d, uint32_t* s) {
            return ParseWaveBounded(input, static_cast<uint32_t>(length), f, d, s);
        });
        Require(bounded.found == 0 || bounded.found == 1);
        if (!bounded.found) continue;
        Require(ask != 0);
        if (ask & 1) {
            const uint8_t* format = static_cast<const uint8_t*>(bounded.format);
            Require(format >= input + 20 && format + 14 <= end);
        }
        if (ask & 2) Require(bounded.data >= input + 20 && bounded.data <= end);
        if ((ask & 6) == 6) Require(bounded.size <= static_cast<size_t>(end - bounded.data));
        const Result plain = Run(ask, [&](const void** f, const uint8_t** d, uint32_t* s) {
            return ParseWave(input, f, d, s);
        });
        Require(plain.found == 1 && plain.format == bounded.format && plain.data == bounded.data &&
                plain.size == bounded.size);
    }
    return 0;
}
