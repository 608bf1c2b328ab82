#include "tools/lamp_art/stop_sound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/artwork/artwork_image.h"

namespace {

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
// A zero-terminated text chunk body; the texts are chosen with an even length
// including the terminator, so no pad byte follows.
void PutText(std::vector<uint8_t>& out, const char* tag, const char* text) {
    PutTag(out, tag);
    Put32(out, static_cast<uint32_t>(std::strlen(text) + 1));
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

    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    Put32(out, 0);  // patched below
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);                // PCM
    Put16(out, 1);                // mono
    Put32(out, kStopSampleRate);  // samples per second
    Put32(out, kStopSampleRate);  // bytes per second
    Put16(out, 1);                // block alignment
    Put16(out, 8);                // bits per sample
    PutTag(out, "data");
    Put32(out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    PutTag(out, "LIST");
    Put32(out, static_cast<uint32_t>(info.size()));
    out.insert(out.end(), info.begin(), info.end());
    const uint32_t riff_size = static_cast<uint32_t>(out.size() - 8);
    for (int b = 0; b < 4; ++b) out[4 + b] = static_cast<uint8_t>(riff_size >> (8 * b));

    if (out.size() != kStopImageSize) {
        std::fprintf(stderr, "error: the STOP sound came out %zu bytes long, not %u\n", out.size(), kStopImageSize);
        std::exit(1);
    }
    return out;
}
