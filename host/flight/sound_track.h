// The panel's audio: what the software sound device plays, mixed into one
// mono 16-bit track, and what the device reports it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound_device.h"

// The rate the panel's sound is mixed at.
constexpr uint32_t kPanelSoundRate = 22050;

// Clears the device's event log and clock (a flight starts at time 0).
void ResetSoundDevice();

// Panel time counted in whole samples of the device's clock. The fraction of
// a sample a step leaves over is carried to the next, so the sound keeps pace
// with the panel over any number of steps of any length.
class SoundClock {
public:
    explicit SoundClock(uint32_t rate = kPanelSoundRate) : rate_(rate) {}

    // The whole samples that `seconds` more of panel time make due.
    size_t Advance(double seconds);
    uint32_t rate() const { return rate_; }

private:
    uint32_t rate_;
    double owed_ = 0;  // fraction of a sample carried to the next advance
};

class SoundTrack {
public:
    explicit SoundTrack(uint32_t rate = kPanelSoundRate) : clock_(rate) {}

    // Mixes the next `seconds` of what plays; returns those samples, valid
    // until the next call. The track is not kept: callers pass it on.
    const std::vector<int16_t>& Advance(double seconds);

    uint32_t rate() const { return clock_.rate(); }
    double seconds() const { return static_cast<double>(total_) / rate(); }

private:
    SoundClock clock_;
    uint64_t total_ = 0;
    std::vector<int16_t> latest_;
};

// Moves the sound device's new events out, in order: only what a listener
// hears (a buffer started, its volume set, a buffer ended), and with
// `with_memory` also a buffer's memory lost and restored.
std::vector<SoundEvent> TakeHeardSoundEvents(bool with_memory = false);
