#include "host/flight/sound_track.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "platform/sound_device.h"

void ResetSoundDevice() { SoundDeviceReset(); }

const std::vector<int16_t>& SoundTrack::Advance(double seconds) {
    double wanted = seconds * rate_ + owed_;
    size_t frames = static_cast<size_t>(std::floor(wanted));
    owed_ = wanted - static_cast<double>(frames);
    latest_.assign(frames, 0);
    if (frames > 0) SoundDeviceRender(latest_.data(), frames, rate_);
    total_ += frames;
    return latest_;
}

namespace {
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> WavHeader(uint32_t rate, uint32_t data_bytes) {
    std::vector<uint8_t> head;
    head.insert(head.end(), {'R', 'I', 'F', 'F'});
    Put32(head, 36 + data_bytes);
    head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(head, 16);
    Put16(head, 1);  // PCM
    Put16(head, 1);  // mono
    Put32(head, rate);
    Put32(head, rate * 2);
    Put16(head, 2);
    Put16(head, 16);
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    Put32(head, data_bytes);
    return head;
}
}  // namespace

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::Add(const std::vector<int16_t>& samples, std::string* error) {
    if (file_ == nullptr) {
        bool sounding = false;
        for (int16_t s : samples) sounding = sounding || s != 0;
        if (!sounding) {
            silent_ += samples.size();
            return true;
        }
        file_ = std::fopen(path_.c_str(), "wb");
        std::vector<uint8_t> head = WavHeader(rate_, 0);  // sizes filled in by Finish
        if (!file_ || std::fwrite(head.data(), 1, head.size(), file_) != head.size()) {
            *error = path_ + ": cannot write the WAV file";
            return false;
        }
        const std::vector<int16_t> quiet(4096, 0);
        for (; silent_ > 0; silent_ -= std::min<uint64_t>(silent_, quiet.size()))
            if (!Write(quiet.data(), std::min<uint64_t>(silent_, quiet.size()), error)) return false;
    }
    return Write(samples.data(), samples.size(), error);
}

bool WavWriter::Write(const int16_t* samples, size_t count, std::string* error) {
    std::vector<uint8_t> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(samples[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
    written_ += count;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() && written_ * 2 < 0xFFFFFFF0ull) return true;
    *error = path_ + ": cannot write the WAV file (disk full, or longer than a WAV can hold)";
    return false;
}

bool WavWriter::Finish(std::string* error) {
    if (file_ == nullptr) return true;
    std::vector<uint8_t> head = WavHeader(rate_, static_cast<uint32_t>(written_ * 2));
    bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(head.data(), 1, head.size(), file_) == head.size();
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    finished_audible_ = true;
    if (!ok) *error = path_ + ": cannot write the WAV file";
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
