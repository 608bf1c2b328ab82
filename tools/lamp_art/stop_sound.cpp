#include "tools/lamp_art/stop_sound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/artwork/artwork_image.h"
#include "encoding/little_endian.h"
#include "encoding/wave_header.h"

namespace {

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
// A zero-terminated text chunk body; the texts are chosen with an even length
// including the terminator, so no pad byte follows.
void PutText(std::vector<uint8_t>& out, const char* tag, const char* text) {
    PutTag(out, tag);
    AppendLe32(out, static_cast<uint32_t>(std::strlen(text) + 1));
    out.insert(out.end(), text, text + std::strlen(text) + 1);
}

// A two-tone horn: a hi-lo warble between two square-ish tones, switched with
// a continuous phase so the waveform never jumps, under an envelope that
// rises from and falls back to silence, so playback starts and ends without a click.
std::vector<uint8_t> HornSamples() {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kHigh = 880.0, kLow = 660.0;   // hertz
    constexpr int kSegments = 8;                      // hi, lo, hi, lo, ...
    constexpr double kGlide = 0.004;                  // seconds of frequency glide
    constexpr double kFadeIn = 0.015, kFadeOut = 0.045;
    const double rate = kStopSampleRate;
    const double length = kStopSampleCount / rate;
    const double segment = length / kSegments;

    std::vector<uint8_t> samples(kStopSampleCount);
    double phase = 0.0;
    for (uint32_t i = 0; i < kStopSampleCount; ++i) {
        const double t = i / rate;
        const int index = static_cast<int>(t / segment);
        const double into = t - index * segment;
        const double current = (index % 2 == 0) ? kHigh : kLow;
        const double previous = (index % 2 == 0) ? kLow : kHigh;
        double frequency = current;
        if (index > 0 && into < kGlide) frequency = previous + (current - previous) * into / kGlide;
        // Odd harmonics below the Nyquist limit give the horn its edge.
        const double wave = std::sin(phase) + std::sin(3 * phase) / 3.5 + std::sin(5 * phase) / 6.0;
        phase = std::fmod(phase + 2 * kPi * frequency / rate, 2 * kPi);

        double envelope = 1.0;
        const double remaining = (kStopSampleCount - 1 - i) / rate;
        if (t < kFadeIn) envelope = 0.5 - 0.5 * std::cos(kPi * t / kFadeIn);
        if (remaining < kFadeOut) envelope = std::min(envelope, 0.5 - 0.5 * std::cos(kPi * remaining / kFadeOut));
        const long value = 128 + std::lround(88.0 * envelope * wave);
        samples[i] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
    return samples;
}

}  // namespace

std::vector<uint8_t> SynthesizeStopWave() {
    const std::vector<uint8_t> samples = HornSamples();
    std::vector<uint8_t> info;
    PutTag(info, "INFO");
    PutText(info, "INAM", "Lamp warning horn");
    PutText(info, "ISFT", "TVK gauges lamp_artwork");

    // The text chunk follows the samples (an even count, so no pad byte).
    std::vector<uint8_t> out = PcmWaveHeader({kStopSampleRate, 1, 8}, static_cast<uint32_t>(samples.size()),
                                             static_cast<uint32_t>(8 + info.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    PutTag(out, "LIST");
    AppendLe32(out, static_cast<uint32_t>(info.size()));
    out.insert(out.end(), info.begin(), info.end());

    if (out.size() != kStopImageSize) {
        std::fprintf(stderr, "error: the STOP sound came out %zu bytes long, not %u\n", out.size(), kStopImageSize);
        std::exit(1);
    }
    return out;
}
