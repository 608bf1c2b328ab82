/*
 * Builds RIFF images in a byte vector: tags, sizes and patterned bodies first, then, for the STOP
 * image, real content written over those bodies in place. The overwriting never resizes the image,
 * so the header's offsets must match the chunk list.
 */
#include "tests/sound/wave_image.h"

#include <string.h>

namespace {

void AppendTag(std::vector<uint8_t>* image, const std::string& tag) {
    for (size_t i = 0; i < 4; ++i) image->push_back(i < tag.size() ? static_cast<uint8_t>(tag[i]) : ' ');
}

}  // namespace

std::vector<uint8_t> BuildRiff(const std::vector<TestChunk>& chunks, const char* form) {
    std::vector<uint8_t> image;
    AppendTag(&image, "RIFF");
    AppendLe32(image, 0);
    AppendTag(&image, form);
    for (const TestChunk& chunk : chunks) {
        AppendTag(&image, chunk.tag);
        AppendLe32(image, chunk.size);
        for (uint32_t i = 0; i < chunk.size; ++i) image.push_back(static_cast<uint8_t>(i * 29 + 7));
        // The pad byte is left out of the chunk's own size but counts towards the RIFF size.
        if (chunk.size % 2) image.push_back(0);
    }
    // The 8 bytes taken off are the first tag and this field itself: 13,256 gives 13,248.
    WriteLe32At(image, 4, static_cast<uint32_t>(image.size() - 8));
    return image;
}

std::vector<uint8_t> BuildStopImage() {
    std::vector<uint8_t> image = BuildRiff({{"fmt ", 16}, {"data", kStopDataBytes}, {"LIST", 62}});
    // PCM, 1 channel, 11,025 samples per second and bytes per second,
    // block alignment 1, 8 bits per sample.
    const uint8_t format[16] = {1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0};
    memcpy(&image[kStopFormatOffset], format, sizeof(format));
    uint32_t noise = 0x2545F491;
    for (uint32_t i = 0; i < kStopDataBytes; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short runs.
        image[kStopDataOffset + i] = static_cast<uint8_t>(noise >> 24);
    }
    const char info[] = "INFOISFT";
    const size_t list = kStopDataOffset + kStopDataBytes + 8;
    memcpy(&image[list], info, 8);
    // The LIST body is filled exactly: two 4-byte tags, this 4-byte size and 50 bytes of text make
    // 62.
    WriteLe32At(image, list + 8, 50);
    const char software[50] = "TVK sound test fixture, 8-bit mono 11025 Hz";
    memcpy(&image[list + 12], software, sizeof(software));
    return image;
}
