// The head of a PCM WAV file: what a player needs before the samples.
#pragma once

#include <cstdint>
#include <vector>

struct PcmFormat {
    uint32_t samples_per_second;
    uint16_t channels;
    uint16_t bits_per_sample;
};

// "RIFF", its size, "WAVE", a 16-byte PCM "fmt " chunk and the "data" chunk's
// header for `data_bytes` of samples: the 44 bytes before the samples. The
// RIFF size counts the data's pad byte when `data_bytes` is odd (the caller
// appends it) and `bytes_after_data` more of chunks that follow the data.
std::vector<uint8_t> PcmWaveHeader(const PcmFormat& format, uint32_t data_bytes, uint32_t bytes_after_data = 0);
