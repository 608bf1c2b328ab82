/*
 * Turns panel time into whole samples, has the sound device render that many, and drains the
 * device's event log down to what a listener would notice.
 */
#include "host/flight/sound_track.h"

#include <cmath>

#include "platform/sound_device.h"

void ResetSoundDevice() { SoundDeviceReset(); }

size_t SoundClock::Advance(double seconds) {
    // At 22050 samples a second, a step of 0.25 s wants 5512.5: 5512 are returned and 0.5 is owed,
    // so the next such step returns 5513.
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

std::vector<SoundEvent> TakeHeardSoundEvents(bool with_memory) {
    std::vector<SoundEvent> out;
    SoundEvent events[64];
    // One call hands over at most 64 events, so the device is asked again until it has none left.
    for (size_t n; (n = SoundDeviceTakeEvents(events, 64)) > 0;) {
        for (size_t i = 0; i < n; ++i) {
            const SoundEventKind kind = events[i].kind;
            const bool memory = kind == SOUND_EVENT_BUFFER_LOST || kind == SOUND_EVENT_BUFFER_RESTORED;
            if (kind == SOUND_EVENT_PLAY_STARTED || kind == SOUND_EVENT_VOLUME_SET || kind == SOUND_EVENT_PLAY_ENDED ||
                (with_memory && memory))
                out.push_back(events[i]);
        }
    }
    return out;
}
