/*
 * Puts a PCM WAVE header before the unchanged samples; the size given to the header leaves out the
 * pad byte.
 */
#include "host/preview/wave_file.h"

#include "encoding/wave_header.h"

std::string EncodeWave(const PreviewSound& sound) {
    const uint32_t data_size = static_cast<uint32_t>(sound.samples.size());
    const std::vector<uint8_t> head =
        PcmWaveHeader({sound.samples_per_second, sound.channels, sound.bits_per_sample}, data_size);
    std::string out;
    // The extra byte is room for the pad.
    out.reserve(head.size() + data_size + 1);
    out.append(head.begin(), head.end());
    out.append(sound.samples.begin(), sound.samples.end());
    if (data_size & 1) out.push_back('\0');  // chunks are padded to even size
    return out;
}
