// The panel's audio: what the software sound device plays, mixed into one
// mono 16-bit track, and what the device reports it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Clears the device's event log and clock (a flight starts at time 0).
void ResetSoundDevice();

class SoundTrack {
public:
    explicit SoundTrack(uint32_t rate = 22050) : rate_(rate) {}

    // Mixes the next `seconds` of what plays onto the end of the track.
    void Advance(double seconds);

    uint32_t rate() const { return rate_; }
    double seconds() const { return static_cast<double>(samples_.size()) / rate_; }
    const std::vector<int16_t>& samples() const { return samples_; }

    // Writes a PCM WAV file; false with a message on failure.
    bool WriteWav(const std::string& path, std::string* error) const;

private:
    uint32_t rate_;
    double owed_ = 0;  // fraction of a sample carried to the next advance
    std::vector<int16_t> samples_;
};

struct DeviceEvent {
    double time;
    std::string what;    // "sound_started", "sound_ended", "volume"
    std::string detail;
};

// Moves the sound device's new events out, in order.
std::vector<DeviceEvent> TakeSoundEvents();
