// Walking a RIFF/WAVE image for its "fmt " body and its sample data. Nothing
// is copied or allocated; the results point into the image.
#include "sound/wav_reader.h"

namespace {

// Tags as little-endian words, compared as they stand (case matters).
constexpr uint32_t kTagRiff = 0x46464952;  // "RIFF"
constexpr uint32_t kTagWave = 0x45564157;  // "WAVE"
constexpr uint32_t kTagFmt = 0x20746D66;   // "fmt "
constexpr uint32_t kTagData = 0x61746164;  // "data"

constexpr uint32_t kRiffHeaderBytes = 12;
constexpr uint32_t kChunkHeaderBytes = 8;
// The format fields DirectSound reads up to the block alignment.
constexpr uint32_t kMinimumFormatBytes = 14;

uint32_t ReadWord(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// The chunk size rounded up to an even number, in 32-bit arithmetic.
uint32_t PaddedSize(uint32_t size) { return (size + 1u) & ~1u; }

struct OutLocations {
    const void** format;
    const uint8_t** data;
    uint32_t* size;
};

void ClearOutLocations(const OutLocations& out) {
    if (out.format) *out.format = nullptr;
    if (out.data) *out.data = nullptr;
    if (out.size) *out.size = 0;
}

enum ChunkOutcome { CHUNK_NEXT, CHUNK_ALL_FOUND, CHUNK_REFUSED };

// Takes what one chunk offers to the out-locations that still want it. A
// location counts as unset while it holds zero.
ChunkOutcome TakeChunk(uint32_t tag, uint32_t chunk_size, const uint8_t* body, const OutLocations& out) {
    if (tag == kTagFmt && out.format && *out.format == nullptr) {
        if (chunk_size < kMinimumFormatBytes) return CHUNK_REFUSED;
        *out.format = body;
        if ((!out.data || *out.data) && (!out.size || *out.size)) return CHUNK_ALL_FOUND;
    } else if (tag == kTagData && ((out.data && *out.data == nullptr) || (out.size && *out.size == 0))) {
        if (out.data) *out.data = body;
        if (out.size) *out.size = chunk_size;
        if (!out.format || *out.format) return CHUNK_ALL_FOUND;
    }
    return CHUNK_NEXT;
}

bool IsRiffWave(const uint8_t* image) {
    return ReadWord(image) == kTagRiff && ReadWord(image + 8) == kTagWave;
}

}  // namespace

int ParseWave(const uint8_t* image, const void** format, const uint8_t** data, uint32_t* size) {
    const OutLocations out = {format, data, size};
    ClearOutLocations(out);
    if (image == nullptr || !IsRiffWave(image)) return 0;
    // Addresses as unsigned words: the bound and the position wrap as the
    // address arithmetic of the target does, and compare unsigned.
    const uintptr_t end = reinterpret_cast<uintptr_t>(image) + 8u + ReadWord(image + 4);
    uintptr_t position = reinterpret_cast<uintptr_t>(image) + kRiffHeaderBytes;
    while (position < end) {
        const uint8_t* chunk = reinterpret_cast<const uint8_t*>(position);
        const uint32_t chunk_size = ReadWord(chunk + 4);
        const uint8_t* body = chunk + kChunkHeaderBytes;
        switch (TakeChunk(ReadWord(chunk), chunk_size, body, out)) {
            case CHUNK_ALL_FOUND: return 1;
            case CHUNK_REFUSED: return 0;
            case CHUNK_NEXT: break;
        }
        position = reinterpret_cast<uintptr_t>(body) + PaddedSize(chunk_size);
    }
    return 0;
}

int ParseWaveBounded(const uint8_t* image, uint32_t length, const void** format, const uint8_t** data,
                     uint32_t* size) {
    const OutLocations out = {format, data, size};
    ClearOutLocations(out);
    if (image == nullptr || length < kRiffHeaderBytes || !IsRiffWave(image)) return 0;
    // Offsets from the image start, in 64 bits so that no sum can wrap.
    const uint64_t riff_end = 8u + static_cast<uint64_t>(ReadWord(image + 4));
    const uint64_t bound = riff_end < length ? riff_end : length;
    uint64_t position = kRiffHeaderBytes;
    while (position < riff_end) {
        if (position + kChunkHeaderBytes > bound) return 0;
        const uint8_t* chunk = image + position;
        const uint32_t chunk_size = ReadWord(chunk + 4);
        const uint64_t body = position + kChunkHeaderBytes;
        if (body + chunk_size > bound) return 0;
        switch (TakeChunk(ReadWord(chunk), chunk_size, image + body, out)) {
            case CHUNK_ALL_FOUND: return 1;
            case CHUNK_REFUSED: return 0;
            case CHUNK_NEXT: break;
        }
        position = body + PaddedSize(chunk_size);
    }
    return 0;
}
