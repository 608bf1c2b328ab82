// The host's side of the software sound device behind DirectSoundCreate.
//
// Every DirectSound object and buffer the modules create lives in this one
// device. Each buffer keeps its format, samples, play position, volume
// (hundredths of a decibel) and playing state; Play plays once from the
// position at the format's rate. The host renders what plays into an audio
// track, learns what happened from the event log, and tests inject faults
// and count live objects.
#pragma once

#include "platform/platform.h"

#if !defined(_WIN32)

// Faults the device can be told to produce; several may be set at once.
enum SoundFault : uint32_t {
    SOUND_FAULT_NONE = 0,
    SOUND_FAULT_CREATE = 1u << 0,            // DirectSoundCreate refuses
    SOUND_FAULT_COOPERATIVE = 1u << 1,       // SetCooperativeLevel refuses every window
    SOUND_FAULT_NULL_WINDOW = 1u << 2,       // SetCooperativeLevel refuses a null window only
    SOUND_FAULT_CREATE_BUFFER = 1u << 3,     // CreateSoundBuffer fails for secondary buffers
    SOUND_FAULT_CREATE_PRIMARY = 1u << 4,    // CreateSoundBuffer fails for the primary buffer
    SOUND_FAULT_LOCK = 1u << 5,              // Lock fails
    SOUND_FAULT_LOCK_SPLIT = 1u << 6,        // Lock hands back two regions
    SOUND_FAULT_LOSE_ON_PLAY = 1u << 7,      // the next Play of a secondary buffer finds it lost
                                             // (once: the switch then clears itself)
    SOUND_FAULT_RESTORE = 1u << 8,           // Restore fails (the memory is still withheld)
    SOUND_FAULT_PLAY = 1u << 9,              // Play of a secondary buffer fails (DSERR_GENERIC)
};

PLATFORM_API void SoundDeviceSetFaults(uint32_t faults);
PLATFORM_API uint32_t SoundDeviceFaults(void);
// Marks every existing secondary buffer lost: its samples are gone, Play
// answers DSERR_BUFFERLOST until Restore succeeds and the samples are written again.
PLATFORM_API void SoundDeviceLoseBuffers(void);
// Takes away the memory of each secondary buffer among `ids` (`count` of
// them; every secondary buffer when `ids` is null) that is not playing and
// still holds its samples, as a device short of memory does between plays:
// the next Play finds it lost. Returns how many buffers it took.
PLATFORM_API int SoundDeviceLoseIdleBuffers(const uint32_t* ids, size_t count);
// DirectSound objects plus buffers not yet fully released.
PLATFORM_API int SoundDeviceLiveObjects(void);
// Releases every DirectSound object and buffer that `module` made (through
// the device objects it created) and never fully released, as its unloading
// must; returns how many there were.
PLATFORM_API int SoundDeviceReclaim(HMODULE module);

// What happened on the device, in order, for logs and the browser preview.
enum SoundEventKind : uint32_t {
    SOUND_EVENT_DEVICE_CREATED = 1,
    SOUND_EVENT_DEVICE_RELEASED,
    SOUND_EVENT_BUFFER_CREATED,
    SOUND_EVENT_BUFFER_RELEASED,
    SOUND_EVENT_PLAY_STARTED,    // a secondary buffer started playing (from `position`)
    SOUND_EVENT_PLAY_ENDED,      // it played to its end
    SOUND_EVENT_VOLUME_SET,      // `volume` is the new volume
    SOUND_EVENT_BUFFER_LOST,
    SOUND_EVENT_BUFFER_RESTORED,
};

struct SoundEvent {
    SoundEventKind kind;
    uint32_t buffer_id;      // 0 for device events
    int32_t volume;          // the buffer's volume at the time
    uint32_t position;       // the buffer's play position in bytes
    double time;             // device time in seconds (advanced by SoundDeviceRender)
};

// Moves up to `capacity` events out of the log, oldest first; the count moved.
PLATFORM_API size_t SoundDeviceTakeEvents(SoundEvent* events, size_t capacity);

struct SoundBufferInfo {
    uint32_t id;
    uint32_t samples_per_second;
    uint16_t channels;
    uint16_t bits_per_sample;
    uint32_t size;           // bytes of sample data
    uint32_t position;       // play position in bytes
    int32_t volume;          // hundredths of a decibel, 0 full, -10000 silent
    int playing;
    int lost;
    int primary;
};

// Buffer `index` (0 .. count-1) of the live buffers; false past the end.
PLATFORM_API bool SoundDeviceBufferInfo(size_t index, SoundBufferInfo* info);
// A copy of a live buffer's samples (up to `capacity` bytes); the bytes copied.
PLATFORM_API size_t SoundDeviceBufferSamples(uint32_t buffer_id, uint8_t* out, size_t capacity);

// Mixes what plays into `frames` mono 16-bit samples at `rate` samples per
// second, applying each buffer's volume, and advances the device clock and
// every playing buffer by that time; buffers that reach their end stop.
// `out` may be null to advance without output.
PLATFORM_API void SoundDeviceRender(int16_t* out, size_t frames, uint32_t rate);

// Forgets all faults, events and counters and sets the clock to 0; live
// objects stay.
PLATFORM_API void SoundDeviceReset(void);

// What callers asked of the device since the last reset, for tests that
// check how a player uses it.
struct SoundRegions {
    void* first;
    uint32_t first_bytes;
    void* second;
    uint32_t second_bytes;
};

struct SoundDeviceCounters {
    uint32_t devices_created;         // DirectSound objects created
    uint32_t cooperative_calls;       // SetCooperativeLevel calls
    HWND last_window;                 // the window of the last one
    uint32_t last_level;              // and its level
    uint32_t descriptions;            // CreateSoundBuffer calls with a description
    DSBUFFERDESC last_secondary_description;  // the last description without,
    DSBUFFERDESC last_primary_description;    // and with DSBCAPS_PRIMARYBUFFER
    uint32_t buffers_created;         // secondary buffers created
    uint32_t primaries_created;       // primary buffer objects created
    uint32_t primary_plays;           // Play calls on a primary buffer
    uint32_t last_primary_play_flags;
    uint32_t buffer_calls;            // calls of any method of a secondary buffer
    uint32_t restore_calls;           // Restore calls on secondary buffers
    uint32_t lock_calls;
    SoundRegions last_lock;           // what the last successful Lock handed back
    uint32_t unlock_calls;
    SoundRegions last_unlock;         // what the last Unlock was given
};

PLATFORM_API void SoundDeviceGetCounters(SoundDeviceCounters* counters);

#endif
