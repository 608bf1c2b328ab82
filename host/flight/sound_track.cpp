#include "host/flight/sound_track.h"

#include <cmath>
#include <cstdio>

#include "encoding/little_endian.h"
#include "encoding/wave_header.h"
#include "platform/sound_device.h"

void ResetSoundDevice() { SoundDeviceReset(); }

size_t SoundClock::Advance(double seconds) {
    const double wanted = seconds * rate_ + owed_;
    const size_t samples = static_cast<size_t>(std::floor(wanted));
    owed_ = wanted - static_cast<double>(samples);
    return samples;
}

void SoundTrack::Advance(double seconds) {
    const size_t frames = clock_.Advance(seconds);
    if (frames == 0) return;
    const size_t at = samples_.size();
    samples_.resize(at + frames, 0);
    SoundDeviceRender(samples_.data() + at, frames, rate());
}

bool SoundTrack::WriteWav(const std::string& path, std::string* error) const {
    const uint32_t data_bytes = static_cast<uint32_t>(samples_.size() * 2);
    std::vector<uint8_t> bytes = PcmWaveHeader({rate(), 1, 16}, data_bytes);
    bytes.reserve(bytes.size() + data_bytes);
    for (int16_t sample : samples_) AppendLe16(bytes, static_cast<uint16_t>(sample));
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) *error = path + ": cannot write the WAV file";
    return ok;
}

std::vector<SoundEvent> TakeHeardSoundEvents() {
    std::vector<SoundEvent> out;
    SoundEvent events[64];
    for (size_t n; (n = SoundDeviceTakeEvents(events, 64)) > 0;) {
        for (size_t i = 0; i < n; ++i) {
            const SoundEventKind kind = events[i].kind;
            if (kind == SOUND_EVENT_PLAY_STARTED || kind == SOUND_EVENT_VOLUME_SET || kind == SOUND_EVENT_PLAY_ENDED)
                out.push_back(events[i]);
        }
    }
    return out;
}

std::vector<DeviceEvent> TakeSoundEvents() {
    std::vector<DeviceEvent> out;
    for (const SoundEvent& e : TakeHeardSoundEvents()) {
        const std::string buffer = "buffer " + std::to_string(e.buffer_id);
        if (e.kind == SOUND_EVENT_PLAY_STARTED) {
            out.push_back({e.time, "sound_started",
                           buffer + " at byte " + std::to_string(e.position) + ", volume " + std::to_string(e.volume)});
        } else if (e.kind == SOUND_EVENT_PLAY_ENDED) {
            out.push_back({e.time, "sound_ended", buffer});
        } else {
            out.push_back({e.time, "volume", buffer + " " + std::to_string(e.volume)});
        }
    }
    return out;
}
