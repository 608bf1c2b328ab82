// The software sound device's DirectSound objects and buffers. Each call
// checks its arguments as DirectSound does and answers with its result
// codes; the fault switches make calls fail the ways a real device can.
// What a sound player needs is served; the rest (device capabilities and
// speakers, duplicates, pan, frequency and format changes, Initialize)
// answers DSERR_UNSUPPORTED.
#include <string.h>

#include <new>

#include "platform/platform_host.h"
#include "platform/sound_device_state.h"

namespace sound_device {

// Hands out reference-counted DirectSound objects: DirectSoundCreate makes a device, and its
// CreateSoundBuffer makes buffers that are filled through Lock and Unlock and started by Play.
// Live objects are registered in this shared state, and the last Release takes them out and
// deletes them. No sound is made here; Play sets flags that Buffer::Render reads later. Methods
// that touch the state hold its mutex, which is not recursive, so helpers such as LogEvent,
// DropLock and Lose expect it to be held already. A lost buffer needs Restore, Lock and Unlock, in
// that order, before Play can succeed.
DeviceState state;

namespace {

constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIidDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// The description sizes DirectSound accepts: its 20-byte form, and this
// build's own record.
constexpr DWORD kLegacyDescriptionBytes = 20;

// The bytes of a PCM format record; its cbSize is not read.
constexpr size_t kPcmFormatBytes = 16;

// The mixer's own format, reported by the primary buffer.
constexpr WAVEFORMATEX kPrimaryFormat = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};

bool SameGuid(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

// Besides the format itself this checks that the block size agrees with it: 2 channels of 16 bits
// need 2 * 16 / 8 = 4. An accepted format thus has a block size of 1, 2 or 4, which
// SetCurrentPosition and Render rely on when they divide by it.
bool IsPlayablePcm(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.nSamplesPerSec >= DSBFREQUENCY_MIN && format.nSamplesPerSec <= DSBFREQUENCY_MAX &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

// When the ring is full, the slot worked out here is that of the oldest event: with event_first at
// 10 and 4096 events held, (10 + 4096) % 4096 is 10. That event is overwritten and event_first
// moves to 11, while the count stays at 4096.
void LogEvent(SoundEventKind kind, uint32_t buffer_id, int32_t volume, uint32_t position, double time) {
    size_t slot = (state.event_first + state.event_count) % kEventCapacity;
    if (state.event_count == kEventCapacity)
        state.event_first = (state.event_first + 1) % kEventCapacity;
    else
        ++state.event_count;
    state.events[slot] = {kind, buffer_id, volume, position, time};
}

// ---- buffers ----

Buffer::Buffer(uint32_t id, DWORD flags, const WAVEFORMATEX& format, uint32_t size)
    : id_(id), flags_(flags), format_(format), size_(size) {
    if (!primary()) samples_.reset(new (std::nothrow) uint8_t[size]());
}

Buffer::~Buffer() = default;

void Buffer::Log(SoundEventKind kind, double time) const { LogEvent(kind, id_, volume_, position_, time); }

void Buffer::CountCall() const {
    if (!primary()) ++state.counters.buffer_calls;
}


// Frees the staging blocks as well as the record, so pointers handed out by a split Lock are dead
// afterwards. Unlock must copy out of them before calling this.
void Buffer::DropLock() {
    locked_ = false;
    lock_ = {};
    staging_first_.reset();
    staging_second_.reset();
}


HRESULT Buffer::QueryInterface(REFIID iid, void** object) {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    if (object == nullptr) return DSERR_INVALIDPARAM;
    if (!SameGuid(iid, kIidUnknown) && !SameGuid(iid, kIidDirectSoundBuffer)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ++references_;
    *object = static_cast<IDirectSoundBuffer*>(this);
    return DS_OK;
}

ULONG Buffer::AddRef() {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    return ++references_;
}

// The inner block ends the lock before the object is deleted. By then the buffer has left
// state.buffers, so a render on another thread can no longer reach it.
ULONG Buffer::Release() {
    {
        std::lock_guard<std::mutex> hold(state.lock);
        CountCall();
        if (--references_ != 0) return references_;
        for (auto it = state.buffers.begin(); it != state.buffers.end(); ++it)
            if (*it == this) {
                state.buffers.erase(it);
                break;
            }
        // The device must forget its primary buffer, or the next CreateSoundBuffer would add a
        // reference to a deleted object. The owner is null for secondary buffers and when the
        // device went first.
        if (owner != nullptr) owner->primary = nullptr;
        Log(SOUND_EVENT_BUFFER_RELEASED, state.clock);
    }
    delete this;
    return 0;
}

HRESULT Buffer::GetCaps(LPDSBCAPS caps) {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = size_;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT Buffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    if (play == nullptr && write == nullptr) return DSERR_INVALIDPARAM;
    if (play) *play = position_;
    if (write) *write = position_;
    return DS_OK;
}

HRESULT Buffer::GetFormat(LPWAVEFORMATEX, DWORD, LPDWORD) { return DSERR_UNSUPPORTED; }

HRESULT Buffer::GetVolume(LPLONG volume) {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = volume_;
    return DS_OK;
}

HRESULT Buffer::GetPan(LPLONG) { return DSERR_UNSUPPORTED; }

HRESULT Buffer::GetFrequency(LPDWORD) { return DSERR_UNSUPPORTED; }

// A buffer that was restored but not yet written still reports DSBSTATUS_BUFFERLOST. Looping is
// reported together with playing, because Stop leaves looping_ as it was.
HRESULT Buffer::GetStatus(LPDWORD status) {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    if (status == nullptr) return DSERR_INVALIDPARAM;
    *status = (playing_ ? DSBSTATUS_PLAYING : 0u) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0u) |
              (memory_ != Memory::Present ? DSBSTATUS_BUFFERLOST : 0u);
    return DS_OK;
}

HRESULT Buffer::Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) { return DSERR_UNSUPPORTED; }

// The outputs are cleared before the other checks, so a refused call leaves no stale pointers with
// the caller. The lock is recorded at the very end, once nothing can fail any more.
HRESULT Buffer::Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD first_bytes, LPVOID* second,
                     LPDWORD second_bytes, DWORD flags) {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    ++state.counters.lock_calls;
    if (first == nullptr || first_bytes == nullptr) return DSERR_INVALIDPARAM;
    *first = nullptr;
    *first_bytes = 0;
    if (second) *second = nullptr;
    if (second_bytes) *second_bytes = 0;
    if (primary()) return DSERR_PRIOLEVELNEEDED;  // the mixer's memory needs a higher level
    // Memory awaiting its first write after Restore may be locked, because the matching Unlock is
    // what makes the buffer playable again.
    if (memory_ == Memory::Lost) return DSERR_BUFFERLOST;
    if (locked_) return DSERR_INVALIDCALL;
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = position_;
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size_;
    if (offset >= size_ || bytes == 0 || bytes > size_) return DSERR_INVALIDPARAM;
    if (state.faults & SOUND_FAULT_LOCK) return DSERR_GENERIC;

    // A region past the end of the buffer wraps round to its start.
    uint32_t first_length = Min(bytes, size_ - offset);
    // In a buffer of 1000 bytes, locking 300 from offset 800 gives 200 bytes at 800 and then 100
    // at the start.
    uint32_t second_length = bytes - first_length;
    uint32_t second_offset = 0;
    const bool can_split = second != nullptr && second_bytes != nullptr;
    // Without both second outputs the caller could not learn of the wrapped part, so the lock is
    // refused rather than cut short.
    if (second_length != 0 && !can_split) return DSERR_INVALIDPARAM;
    SoundRegions regions = {samples_.get() + offset, first_length, nullptr, 0};
    if (second_length != 0) regions = {samples_.get() + offset, first_length, samples_.get(), second_length};

    // A region that wraps already has two parts, and a single byte cannot give two non-empty ones,
    // so both are left alone. Locking 101 bytes at offset 40 gives 51 bytes for offset 40 and 50
    // for offset 91.
    if ((state.faults & SOUND_FAULT_LOCK_SPLIT) && second_length == 0 && can_split && bytes >= 2) {
        // Two regions in memory of their own, copied into place by Unlock.
        first_length = bytes - bytes / 2;
        second_length = bytes / 2;
        second_offset = offset + first_length;
        staging_first_.reset(new (std::nothrow) uint8_t[first_length]);
        staging_second_.reset(new (std::nothrow) uint8_t[second_length]);
        if (!staging_first_ || !staging_second_) {
            DropLock();
            return DSERR_OUTOFMEMORY;
        }
        // The blocks start with the current samples, so bytes the caller leaves untouched come
        // back unchanged when Unlock copies them.
        memcpy(staging_first_.get(), samples_.get() + offset, first_length);
        memcpy(staging_second_.get(), samples_.get() + second_offset, second_length);
        regions = {staging_first_.get(), first_length, staging_second_.get(), second_length};
    }

    locked_ = true;
    lock_ = regions;
    lock_offset_ = offset;
    lock_second_offset_ = second_offset;
    state.counters.last_lock = regions;
    *first = regions.first;
    *first_bytes = regions.first_bytes;
    if (second) *second = regions.second;
    if (second_bytes) *second_bytes = regions.second_bytes;
    return DS_OK;
}

HRESULT Buffer::Unlock(LPVOID first, DWORD first_bytes, LPVOID second, DWORD second_bytes) {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    ++state.counters.unlock_calls;
    state.counters.last_unlock = {first, first_bytes, second, second_bytes};
    if (!locked_) return DSERR_INVALIDCALL;
    // The pointers must be those Lock gave, while the byte counts may be smaller. The second
    // pointer is ignored when its count is zero. A refused call leaves the lock outstanding, so
    // the caller can try again.
    if (first != lock_.first || first_bytes > lock_.first_bytes || second_bytes > lock_.second_bytes ||
        (second_bytes != 0 && second != lock_.second))
        return DSERR_INVALIDPARAM;
    // An ordinary lock wrote straight into the samples. A split one is copied now, up to the byte
    // counts given here: unlocking 30 of 51 bytes drops the other 21.
    if (staging_first_) {
        memcpy(samples_.get() + lock_offset_, staging_first_.get(), first_bytes);
        memcpy(samples_.get() + lock_second_offset_, staging_second_.get(), second_bytes);
    }
    DropLock();
    // The first accepted Unlock after Restore ends the lost state, whatever byte counts it names.
    if (memory_ == Memory::AwaitingWrite) memory_ = Memory::Present;
    return DS_OK;
}

// Starting does not rewind: playback goes on from position_, and a secondary buffer that is
// already playing keeps its place while its looping flag is replaced.
HRESULT Buffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    (void)priority;  // voice management is not modelled
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    if (primary()) {
        ++state.counters.primary_plays;
        state.counters.last_primary_play_flags = flags;
        // The mixer runs while the primary buffer plays; it can only loop.
        if (reserved != 0 || !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
        playing_ = true;
        looping_ = true;
        return DS_OK;
    }
    if (reserved != 0) return DSERR_INVALIDPARAM;
    if (memory_ != Memory::Present) return DSERR_BUFFERLOST;
    if (state.faults & SOUND_FAULT_LOSE_ON_PLAY) {
        // Cleared first so that the fault hits a single Play; the buffer then goes through the
        // same loss as any other and needs Restore.
        state.faults &= ~static_cast<uint32_t>(SOUND_FAULT_LOSE_ON_PLAY);
        Lose();
        return DSERR_BUFFERLOST;
    }
    if (state.faults & SOUND_FAULT_PLAY) return DSERR_GENERIC;
    playing_ = true;
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    Log(SOUND_EVENT_PLAY_STARTED, state.clock);
    return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD position) {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    if (primary()) return DSERR_INVALIDCALL;
    if (position >= size_) return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame: with 4-byte frames, 1003 becomes 1000.
    position_ = position - position % format_.nBlockAlign;
    // The fraction belonged to the old place; keeping it would make the first frame at the new one
    // end early.
    phase_ = 0;
    return DS_OK;
}

HRESULT Buffer::SetFormat(LPCWAVEFORMATEX) { return DSERR_UNSUPPORTED; }

HRESULT Buffer::SetVolume(LONG volume) {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    Log(SOUND_EVENT_VOLUME_SET, state.clock);
    return DS_OK;
}

HRESULT Buffer::SetPan(LONG) { return DSERR_UNSUPPORTED; }

HRESULT Buffer::SetFrequency(DWORD) { return DSERR_UNSUPPORTED; }

// Position and fraction are kept, so a later Play resumes where this stopped; starting over takes
// SetCurrentPosition(0).
HRESULT Buffer::Stop() {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    playing_ = false;
    return DS_OK;
}

// Restoring a buffer that is not lost succeeds and changes nothing but the counters. A lost one
// moves to AwaitingWrite, where Play is still refused until an Unlock is accepted.
HRESULT Buffer::Restore() {
    std::lock_guard<std::mutex> hold(state.lock);
    CountCall();
    if (primary()) return DS_OK;
    ++state.counters.restore_calls;
    if (memory_ == Memory::Lost) {
        if (state.faults & SOUND_FAULT_RESTORE) return DSERR_BUFFERLOST;
        memory_ = Memory::AwaitingWrite;
        Log(SOUND_EVENT_BUFFER_RESTORED, state.clock);
    }
    return DS_OK;
}

// Keeps the allocation and zeroes it, so Restore has nothing to allocate. Dropping the lock means
// that an Unlock following the loss gets DSERR_INVALIDCALL and cannot mark the buffer present. The
// position is kept.
void Buffer::Lose() {
    if (primary()) return;
    memory_ = Memory::Lost;
    memset(samples_.get(), 0, size_);
    playing_ = false;
    DropLock();
    Log(SOUND_EVENT_BUFFER_LOST, state.clock);
}

// ---- DirectSound objects ----

DirectSoundObject::DirectSoundObject() = default;
DirectSoundObject::~DirectSoundObject() = default;

HRESULT DirectSoundObject::QueryInterface(REFIID iid, void** object) {
    std::lock_guard<std::mutex> hold(state.lock);
    if (object == nullptr) return DSERR_INVALIDPARAM;
    if (!SameGuid(iid, kIidUnknown) && !SameGuid(iid, kIidDirectSound)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ++references_;
    *object = static_cast<IDirectSound*>(this);
    return DS_OK;
}

ULONG DirectSoundObject::AddRef() {
    std::lock_guard<std::mutex> hold(state.lock);
    return ++references_;
}

ULONG DirectSoundObject::Release() {
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (--references_ != 0) return references_;
        --state.live_devices;
        for (auto it = state.devices.begin(); it != state.devices.end(); ++it)
            if (*it == this) {
                state.devices.erase(it);
                break;
            }
        // A primary buffer may outlive its device; clearing the link keeps its own Release from
        // writing to the deleted object.
        if (primary != nullptr) primary->owner = nullptr;
        LogEvent(SOUND_EVENT_DEVICE_RELEASED, 0, 0, 0, state.clock);
    }
    delete this;
    return 0;
}

HRESULT DirectSoundObject::CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer,
                                             LPUNKNOWN outer) {
    std::lock_guard<std::mutex> hold(state.lock);
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (description == nullptr) return DSERR_INVALIDPARAM;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    ++state.counters.descriptions;
    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER)
        state.counters.last_primary_description = *description;
    else
        state.counters.last_secondary_description = *description;
    if ((description->dwSize != kLegacyDescriptionBytes && description->dwSize != sizeof(DSBUFFERDESC)) ||
        description->dwReserved != 0)
        return DSERR_INVALIDPARAM;

    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (description->dwBufferBytes != 0 || description->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
        if (state.faults & SOUND_FAULT_CREATE_PRIMARY) return DSERR_ALLOCATED;
        // One primary buffer per device object, shared by every caller.
        if (primary != nullptr) {
            // Calling AddRef here would take the lock a second time.
            primary->AddReferenceLocked();
        } else {
            primary = new (std::nothrow) Buffer(state.next_buffer_id, description->dwFlags, kPrimaryFormat, 0);
            if (primary == nullptr) return DSERR_OUTOFMEMORY;
            // A number is used up once the object exists, so a failed creation leaves no gap. They
            // start at 1, which keeps 0 free for device events.
            ++state.next_buffer_id;
            primary->owner = this;
            primary->creator = creator;
            state.buffers.push_back(primary);
            ++state.counters.primaries_created;
            LogEvent(SOUND_EVENT_BUFFER_CREATED, primary->id(), 0, 0, state.clock);
        }
        *buffer = primary;
        return DS_OK;
    }

    if (description->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
    // A PCM record is read up to its bits per sample, as DirectSound does.
    WAVEFORMATEX format = {};
    memcpy(&format, description->lpwfxFormat, kPcmFormatBytes);
    if (!IsPlayablePcm(format)) return DSERR_BADFORMAT;
    if (description->dwBufferBytes < DSBSIZE_MIN || description->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    if (state.faults & SOUND_FAULT_CREATE_BUFFER) return DSERR_OUTOFMEMORY;
    Buffer* created = new (std::nothrow)
        Buffer(state.next_buffer_id, description->dwFlags, format, description->dwBufferBytes);
    // The object can exist without its sample memory, so both are checked. It is not registered
    // yet, so a plain delete is enough, and deleting null does nothing.
    if (created == nullptr || !created->allocated()) {
        delete created;
        return DSERR_OUTOFMEMORY;
    }
    ++state.next_buffer_id;
    // Taken from the device, so SoundDeviceReclaim finds the buffer under the module that made the
    // device, whichever module asked for the buffer.
    created->creator = creator;
    state.buffers.push_back(created);
    ++state.counters.buffers_created;
    LogEvent(SOUND_EVENT_BUFFER_CREATED, created->id(), 0, 0, state.clock);
    *buffer = created;
    return DS_OK;
}

HRESULT DirectSoundObject::GetCaps(LPDSCAPS) { return DSERR_UNSUPPORTED; }

HRESULT DirectSoundObject::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER*) { return DSERR_UNSUPPORTED; }

HRESULT DirectSoundObject::SetCooperativeLevel(HWND window, DWORD level) {
    std::lock_guard<std::mutex> hold(state.lock);
    ++state.counters.cooperative_calls;
    state.counters.last_window = window;
    state.counters.last_level = level;
    // The levels are consecutive numbers, so two comparisons cover them. An accepted level is
    // noted in the counters and changes nothing else: Lock still refuses the primary buffer.
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    if (state.faults & SOUND_FAULT_COOPERATIVE) return DSERR_INVALIDPARAM;
    if (window == nullptr && (state.faults & SOUND_FAULT_NULL_WINDOW)) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT DirectSoundObject::Compact() { return DSERR_UNSUPPORTED; }

HRESULT DirectSoundObject::GetSpeakerConfig(LPDWORD) { return DSERR_UNSUPPORTED; }

HRESULT DirectSoundObject::SetSpeakerConfig(DWORD) { return DSERR_UNSUPPORTED; }

HRESULT DirectSoundObject::Initialize(LPCGUID) { return DSERR_UNSUPPORTED; }

}  // namespace sound_device

using namespace sound_device;

HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* object, LPUNKNOWN outer) {
    if (object == nullptr) return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (device != nullptr) return DSERR_NODRIVER;  // the default device is the only one
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.faults & SOUND_FAULT_CREATE) return DSERR_NODRIVER;
    DirectSoundObject* created = new (std::nothrow) DirectSoundObject();
    if (created == nullptr) return DSERR_OUTOFMEMORY;
    // Which module asked, so that what it leaves behind can be reclaimed
    // when it is unloaded.
    created->creator = PlatformModuleOf(__builtin_return_address(0));
    // The new object starts with one reference, which belongs to the caller; the list holds a
    // plain pointer that the last Release removes.
    state.devices.push_back(created);
    ++state.live_devices;
    ++state.counters.devices_created;
    LogEvent(SOUND_EVENT_DEVICE_CREATED, 0, 0, 0, state.clock);
    *object = created;
    return DS_OK;
}
