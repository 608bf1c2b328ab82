// The warning sound "STOP": a RIFF/WAVE image of exactly 13,256 bytes, PCM
// mono 11,025 Hz 8-bit, 13,142 samples, then a 62-byte LIST/INFO chunk.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t kStopSampleRate = 11025;
constexpr uint32_t kStopSampleCount = 13142;
constexpr uint32_t kStopImageSize = 13256;

std::vector<uint8_t> SynthesizeStopWave();
