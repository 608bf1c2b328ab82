#include "host/flight/sound_track.h"

#include <algorithm>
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

const std::vector<int16_t>& SoundTrack::Advance(double seconds) {
    const size_t frames = clock_.Advance(seconds);
    latest_.assign(frames, 0);
    if (frames > 0) SoundDeviceRender(latest_.data(), frames, rate());
    total_ += frames;
    return latest_;
}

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
        std::vector<uint8_t> head = PcmWaveHeader({rate_, 1, 16}, 0);  // sizes filled in by Finish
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
    std::vector<uint8_t> bytes;
    bytes.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) AppendLe16(bytes, static_cast<uint16_t>(samples[i]));
    written_ += count;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() && written_ * 2 < 0xFFFFFFF0ull) return true;
    *error = path_ + ": cannot write the WAV file (disk full, or longer than a WAV can hold)";
    return false;
}

bool WavWriter::Finish(std::string* error) {
    if (file_ == nullptr) return true;
    std::vector<uint8_t> head = PcmWaveHeader({rate_, 1, 16}, static_cast<uint32_t>(written_ * 2));
    bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(head.data(), 1, head.size(), file_) == head.size();
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    finished_audible_ = true;
    if (!ok) *error = path_ + ": cannot write the WAV file";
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
