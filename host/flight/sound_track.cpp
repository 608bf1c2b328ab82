#include "host/flight/sound_track.h"

#include <cmath>
#include <cstdio>

#include "platform/sound_device.h"

void ResetSoundDevice() { SoundDeviceReset(); }

void SoundTrack::Advance(double seconds) {
    double wanted = seconds * rate_ + owed_;
    size_t frames = static_cast<size_t>(std::floor(wanted));
    owed_ = wanted - static_cast<double>(frames);
    if (frames == 0) return;
    size_t at = samples_.size();
    samples_.resize(at + frames, 0);
    SoundDeviceRender(samples_.data() + at, frames, rate_);
}

namespace {
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
}  // namespace

bool SoundTrack::WriteWav(const std::string& path, std::string* error) const {
    uint32_t data_bytes = static_cast<uint32_t>(samples_.size() * 2);
    std::vector<uint8_t> head;
    head.insert(head.end(), {'R', 'I', 'F', 'F'});
    Put32(head, 36 + data_bytes);
    head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(head, 16);
    Put16(head, 1);  // PCM
    Put16(head, 1);  // mono
    Put32(head, rate_);
    Put32(head, rate_ * 2);
    Put16(head, 2);
    Put16(head, 16);
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    Put32(head, data_bytes);
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(head.data(), 1, head.size(), file) == head.size();
    for (int16_t s : samples_) {
        if (!ok) break;
        uint8_t bytes[2] = {static_cast<uint8_t>(s), static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8)};
        ok = std::fwrite(bytes, 1, 2, file) == 2;
    }
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) *error = path + ": cannot write the WAV file";
    return ok;
}

std::vector<DeviceEvent> TakeSoundEvents() {
    std::vector<DeviceEvent> out;
    SoundEvent events[64];
    for (size_t n; (n = SoundDeviceTakeEvents(events, 64)) > 0;) {
        for (size_t i = 0; i < n; ++i) {
            const SoundEvent& e = events[i];
            std::string buffer = "buffer " + std::to_string(e.buffer_id);
            switch (e.kind) {
            case SOUND_EVENT_PLAY_STARTED:
                out.push_back({e.time, "sound_started", buffer + " at byte " + std::to_string(e.position) +
                                                          ", volume " + std::to_string(e.volume)});
                break;
            case SOUND_EVENT_PLAY_ENDED: out.push_back({e.time, "sound_ended", buffer}); break;
            case SOUND_EVENT_VOLUME_SET: out.push_back({e.time, "volume", buffer + " " + std::to_string(e.volume)}); break;
            default: break;
            }
        }
    }
    return out;
}
