// Inside the software sound device: its buffers and the one state every
// DirectSound object and buffer shares, guarded by one mutex (the host reads
// and renders from other threads than the modules' callers).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound_device.h"

namespace sound_device {

class DirectSoundObject;

// Where a buffer's memory stands: DirectSound may take it away; Restore
// gives it back empty, and the buffer plays again once it is written.
enum class Memory { Present, Lost, AwaitingWrite };

class Buffer final : public IDirectSoundBuffer {
public:
    Buffer(uint32_t id, DWORD flags, const WAVEFORMATEX& format, uint32_t size);
    ~Buffer();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(LPDSBCAPS caps) override;
    HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override;
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD capacity, LPDWORD written) override;
    HRESULT GetVolume(LPLONG volume) override;
    HRESULT GetPan(LPLONG pan) override;
    HRESULT GetFrequency(LPDWORD frequency) override;
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Initialize(LPDIRECTSOUND device, LPCDSBUFFERDESC description) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD first_bytes, LPVOID* second,
                 LPDWORD second_bytes, DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID first, DWORD first_bytes, LPVOID second, DWORD second_bytes) override;
    HRESULT Restore() override;

    // A reference taken by the device itself; caller holds the device lock.
    void AddReferenceLocked() { ++references_; }
    uint32_t id() const { return id_; }
    bool primary() const { return (flags_ & DSBCAPS_PRIMARYBUFFER) != 0; }
    bool allocated() const { return primary() || samples_ != nullptr; }
    // Mixes up to `frames` output frames at `rate` into `mix` (may be null)
    // and advances the play position; `start_time` is the device time of
    // the first frame. Caller holds the device lock.
    void Render(float* mix, size_t frames, uint32_t rate, double start_time);
    void Lose();  // caller holds the device lock
    // Not playing, and holding its samples; caller holds the device lock.
    bool IdleWithMemory() const { return !primary() && !playing_ && memory_ == Memory::Present; }
    void FillInfo(SoundBufferInfo* info) const;
    size_t CopySamples(uint8_t* out, size_t capacity) const;

    DirectSoundObject* owner = nullptr;  // the device object of a primary buffer
    HMODULE creator = nullptr;           // the module whose device made it

private:
    void Log(SoundEventKind kind, double time) const;
    void CountCall() const;
    float FrameValue(uint32_t frame) const;
    void DropLock();

    ULONG references_ = 1;
    const uint32_t id_;
    const DWORD flags_;
    const WAVEFORMATEX format_;
    const uint32_t size_;                 // bytes of sample memory
    std::unique_ptr<uint8_t[]> samples_;  // null for the primary buffer
    uint32_t position_ = 0;               // play position in bytes, a whole frame
    double phase_ = 0;                    // fraction of a source frame already played
    bool playing_ = false;
    bool looping_ = false;
    Memory memory_ = Memory::Present;
    LONG volume_ = 0;
    // One outstanding Lock: its regions and, when split, the two staging
    // blocks that Unlock copies into place.
    bool locked_ = false;
    SoundRegions lock_ = {};
    uint32_t lock_offset_ = 0;         // where the first region goes
    uint32_t lock_second_offset_ = 0;  // where the second region goes
    std::unique_ptr<uint8_t[]> staging_first_;
    std::unique_ptr<uint8_t[]> staging_second_;
};

class DirectSoundObject final : public IDirectSound {
public:
    DirectSoundObject();
    ~DirectSoundObject();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override;
    HRESULT GetCaps(LPDSCAPS caps) override;
    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT Compact() override;
    HRESULT GetSpeakerConfig(LPDWORD config) override;
    HRESULT SetSpeakerConfig(DWORD config) override;
    HRESULT Initialize(LPCGUID device) override;

    Buffer* primary = nullptr;  // the one primary buffer object, while it lives
    HMODULE creator = nullptr;  // the module that called DirectSoundCreate

private:
    ULONG references_ = 1;
};

constexpr size_t kEventCapacity = 4096;

// Everything the device objects share.
struct DeviceState {
    std::mutex lock;
    uint32_t faults = 0;
    SoundDeviceCounters counters = {};
    double clock = 0;  // seconds, advanced by rendering
    uint32_t next_buffer_id = 1;
    int live_devices = 0;
    std::vector<DirectSoundObject*> devices;  // live device objects, oldest first
    std::vector<Buffer*> buffers;  // live buffers, oldest first
    // A ring of the latest events; the oldest is dropped when it is full, so
    // that logging never allocates.
    SoundEvent events[kEventCapacity] = {};
    size_t event_first = 0;
    size_t event_count = 0;
};

extern DeviceState state;

// Appends an event; caller holds the lock.
void LogEvent(SoundEventKind kind, uint32_t buffer_id, int32_t volume, uint32_t position, double time);

}  // namespace sound_device
