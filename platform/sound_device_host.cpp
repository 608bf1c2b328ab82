// The host's side of the software sound device: faults, events, what each
// buffer holds, and mixing what plays into a mono track.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "encoding/little_endian.h"
#include "platform/sound_device_state.h"

namespace sound_device {

// Lets the host inspect and drive the software sound device: it sets faults, takes memory away,
// reads buffers and events, and mixes playing buffers into mono output. The functions hold the
// shared lock while they walk the live buffers, and the Buffer methods here expect it held.
// SoundDeviceRender is what moves time: it has each buffer add itself to a float mix and advance,
// then adds the span to the clock that stamps events. SoundDeviceReclaim gives up the lock before
// releasing what a module left behind.
void Buffer::FillInfo(SoundBufferInfo* info) const {
    info->id = id_;
    info->samples_per_second = format_.nSamplesPerSec;
    info->channels = format_.nChannels;
    info->bits_per_sample = format_.wBitsPerSample;
    info->size = size_;
    info->position = position_;
    info->volume = volume_;
    info->playing = playing_ ? 1 : 0;
    info->lost = memory_ != Memory::Present ? 1 : 0;
    info->primary = primary() ? 1 : 0;
}

size_t Buffer::CopySamples(uint8_t* out, size_t capacity) const {
    size_t bytes = std::min<size_t>(capacity, primary() ? 0 : size_);
    if (bytes != 0) memcpy(out, samples_.get(), bytes);
    return bytes;
}

// One frame's value, its channels averaged, on the 16-bit scale.
float Buffer::FrameValue(uint32_t frame) const {
    const uint8_t* at = samples_.get() + static_cast<size_t>(frame) * format_.nBlockAlign;
    float sum = 0;
    for (int channel = 0; channel < format_.nChannels; ++channel) {
        if (format_.wBitsPerSample == 8) {
            // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            sum += static_cast<float>((static_cast<int>(at[channel]) - 128) * 256);
        } else {
            const uint8_t* sample = at + channel * 2;
            sum += static_cast<float>(static_cast<int16_t>(ReadLe16(sample)));
        }
    }
    return sum / static_cast<float>(format_.nChannels);
}

// The place in the source is position_ in whole frames plus the fraction in phase_, both carried
// over to the next call. A volume of -600 gives a gain of 10^-0.3, about 0.5. With no output or no
// gain the buffer still advances, so it ends on time.
void Buffer::Render(float* mix, size_t frames, uint32_t rate, double start_time) {
    if (primary() || !playing_ || memory_ != Memory::Present) return;
    const uint32_t align = format_.nBlockAlign;
    const uint32_t total = size_ / align;
    // Without a whole frame, the remainder taken when looping would divide by zero.
    if (total == 0) {
        playing_ = false;
        return;
    }
    // Volume in hundredths of a decibel; the minimum is silence.
    const float gain = volume_ <= DSBVOLUME_MIN ? 0.0f : static_cast<float>(pow(10.0, volume_ / 2000.0));
    // Source frames per output frame: 11025 played at 44100 gives 0.25, so each source frame is
    // used four times; 44100 at 22050 gives 2 and skips every other one.
    const double step = static_cast<double>(format_.nSamplesPerSec) / rate;
    uint64_t frame = position_ / align;
    for (size_t i = 0; i < frames; ++i) {
        if (mix != nullptr && gain != 0.0f) mix[i] += gain * FrameValue(static_cast<uint32_t>(frame));
        phase_ += step;
        const double whole = floor(phase_);
        phase_ -= whole;
        frame += static_cast<uint64_t>(whole);
        if (frame >= total) {
            if (looping_) {
                // A remainder and not a subtraction, because one step can be longer than a very
                // short buffer.
                frame %= total;
                continue;
            }
            // Played once to its end: it stops, ready to play again from the start.
            playing_ = false;
            phase_ = 0;
            // Log reads position_, so the end position must be set before the event is written;
            // the rewind follows it.
            position_ = size_;
            Log(SOUND_EVENT_PLAY_ENDED, start_time + static_cast<double>(i + 1) / rate);
            position_ = 0;
            return;
        }
    }
    position_ = static_cast<uint32_t>(frame) * align;
}

}  // namespace sound_device

using namespace sound_device;

void SoundDeviceSetFaults(uint32_t faults) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.faults = faults;
}

uint32_t SoundDeviceFaults(void) {
    std::lock_guard<std::mutex> hold(state.lock);
    return state.faults;
}

void SoundDeviceLoseBuffers(void) {
    std::lock_guard<std::mutex> hold(state.lock);
    for (Buffer* buffer : state.buffers) buffer->Lose();
}

int SoundDeviceLoseIdleBuffers(const uint32_t* ids, size_t count) {
    std::lock_guard<std::mutex> hold(state.lock);
    int lost = 0;
    for (Buffer* buffer : state.buffers) {
        if (ids != nullptr && std::find(ids, ids + count, buffer->id()) == ids + count) continue;
        if (!buffer->IdleWithMemory()) continue;
        buffer->Lose();
        ++lost;
    }
    return lost;
}

int SoundDeviceLiveObjects(void) {
    std::lock_guard<std::mutex> hold(state.lock);
    return state.live_devices + static_cast<int>(state.buffers.size());
}

int SoundDeviceReclaim(HMODULE module) {
    // Null is also what creator holds by default, so it must not be matched against.
    if (module == nullptr) return 0;
    std::vector<Buffer*> buffers;
    std::vector<DirectSoundObject*> devices;
    {
        // Collected first and released after the lock is dropped: Release takes the lock itself
        // and erases from these lists, which would break the loops.
        std::lock_guard<std::mutex> hold(state.lock);
        for (Buffer* buffer : state.buffers)
            if (buffer->creator == module) buffers.push_back(buffer);
        for (DirectSoundObject* device : state.devices)
            if (device->creator == module) devices.push_back(device);
    }
    // Buffers first: a primary buffer points back at its device. Each goes
    // however many references the module held on it.
    for (Buffer* buffer : buffers)
        while (buffer->Release() != 0) {
        }
    for (DirectSoundObject* device : devices)
        while (device->Release() != 0) {
        }
    return static_cast<int>(buffers.size() + devices.size());
}

size_t SoundDeviceTakeEvents(SoundEvent* events, size_t capacity) {
    std::lock_guard<std::mutex> hold(state.lock);
    if (events == nullptr) return 0;
    size_t moved = 0;
    while (moved < capacity && state.event_count != 0) {
        events[moved++] = state.events[state.event_first];
        state.event_first = (state.event_first + 1) % kEventCapacity;
        --state.event_count;
    }
    return moved;
}

// An index shifts down when an older buffer is released, while the id stays the same.
bool SoundDeviceBufferInfo(size_t index, SoundBufferInfo* info) {
    std::lock_guard<std::mutex> hold(state.lock);
    if (info == nullptr || index >= state.buffers.size()) return false;
    state.buffers[index]->FillInfo(info);
    return true;
}

size_t SoundDeviceBufferSamples(uint32_t buffer_id, uint8_t* out, size_t capacity) {
    std::lock_guard<std::mutex> hold(state.lock);
    if (out == nullptr) return 0;
    for (const Buffer* buffer : state.buffers)
        if (buffer->id() == buffer_id) return buffer->CopySamples(out, capacity);
    return 0;
}

void SoundDeviceRender(int16_t* out, size_t frames, uint32_t rate) {
    if (out != nullptr) memset(out, 0, frames * sizeof(int16_t));
    if (rate == 0 || frames == 0) return;
    // Floats let buffers add up beyond 16 bits; the clamp comes after the sum, so 30000 + 10000
    // ends as 32767.
    std::vector<float> mix(out != nullptr ? frames : 0, 0.0f);
    std::lock_guard<std::mutex> hold(state.lock);
    for (Buffer* buffer : state.buffers)
        buffer->Render(out != nullptr ? mix.data() : nullptr, frames, rate, state.clock);
    // Moved after the buffers have rendered, since they take the old clock as the time of their
    // first frame.
    state.clock += static_cast<double>(frames) / rate;
    if (out == nullptr) return;
    for (size_t i = 0; i < frames; ++i)
        out[i] = static_cast<int16_t>(std::clamp(lrintf(mix[i]), -32768L, 32767L));
}

// next_buffer_id is kept, so ids stay unique among buffers that outlive the reset.
void SoundDeviceReset(void) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.faults = 0;
    state.counters = {};
    state.clock = 0;
    state.event_first = 0;
    state.event_count = 0;
}

void SoundDeviceGetCounters(SoundDeviceCounters* counters) {
    std::lock_guard<std::mutex> hold(state.lock);
    if (counters != nullptr) *counters = state.counters;
}
