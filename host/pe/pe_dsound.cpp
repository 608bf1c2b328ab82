/*
 * Puts a host DirectSound object behind a small guest object whose vtable holds trap stubs. A
 * guest call lands in a trap, which looks the `this` address up in objects_ and forwards the call
 * to the native object, translating addresses, records and out-values between the 32-bit and host
 * layouts. Create makes devices, CreateSoundBuffer makes buffers from them, and Release drops the
 * guest side once the native count reaches zero. Locked sound memory is lent as copies on the
 * guest heap, written back at unlock. A failing HRESULT goes to the guest as a result, while
 * returning false stops the whole guest call.
 */
#include "host/pe/pe_dsound.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "encoding/hex_text.h"
#include "host/backend/leak_warning.h"

namespace {

// HRESULT is signed and EAX is handled as unsigned; the cast keeps the bits, so a guest that tests
// the sign still sees a failure.
uint32_t Code(HRESULT result) { return static_cast<uint32_t>(result); }

// The vtables in the interfaces' own method order. Arguments count `this`.
const char* const kDeviceMethods[] = {"QueryInterface",   "AddRef",           "Release",
                                      "CreateSoundBuffer", "GetCaps",         "DuplicateSoundBuffer",
                                      "SetCooperativeLevel", "Compact",       "GetSpeakerConfig",
                                      "SetSpeakerConfig", "Initialize"};
// The stub pops this many words on return, so a wrong figure would leave the guest's stack pointer
// off after the call. CreateSoundBuffer's 4 are `this`, the description, the out-location and the
// outer object.
const uint32_t kDeviceArgs[] = {3, 1, 1, 4, 2, 3, 3, 1, 2, 2, 2};
// Slot i here, in the names and in the argument counts must be the same method, since MakeVtable
// reads all three by one index. A method without an implementation still needs its slot, or the
// later ones would shift.
const PeDirectSound::Method kDeviceImpl[] = {
    &PeDirectSound::QueryInterface,      &PeDirectSound::AddRef,      &PeDirectSound::Release,
    &PeDirectSound::CreateSoundBuffer,   &PeDirectSound::Unsupported, &PeDirectSound::Unsupported,
    &PeDirectSound::SetCooperativeLevel, &PeDirectSound::Unsupported, &PeDirectSound::Unsupported,
    &PeDirectSound::Unsupported,         &PeDirectSound::Unsupported};

const char* const kBufferMethods[] = {
    "QueryInterface", "AddRef",    "Release", "GetCaps",   "GetCurrentPosition", "GetFormat",  "GetVolume",
    "GetPan",         "GetFrequency", "GetStatus", "Initialize", "Lock",        "Play",       "SetCurrentPosition",
    "SetFormat",      "SetVolume", "SetPan",  "SetFrequency", "Stop",          "Unlock",     "Restore"};
// Lock has the most, 8: `this`, offset, length, a pointer and a length location for two regions,
// and flags.
const uint32_t kBufferArgs[] = {3, 1, 1, 2, 3, 4, 2, 2, 2, 2, 3, 8, 4, 2, 2, 2, 2, 2, 1, 5, 1};
const PeDirectSound::Method kBufferImpl[] = {
    &PeDirectSound::QueryInterface, &PeDirectSound::AddRef,             &PeDirectSound::Release,
    &PeDirectSound::BufferGetCaps,  &PeDirectSound::GetCurrentPosition, &PeDirectSound::Unsupported,
    &PeDirectSound::GetVolume,      &PeDirectSound::Unsupported,        &PeDirectSound::Unsupported,
    &PeDirectSound::GetStatus,      &PeDirectSound::Unsupported,        &PeDirectSound::LockBuffer,
    &PeDirectSound::Play,           &PeDirectSound::SetCurrentPosition, &PeDirectSound::Unsupported,
    &PeDirectSound::SetVolume,      &PeDirectSound::Unsupported,        &PeDirectSound::Unsupported,
    &PeDirectSound::Stop,           &PeDirectSound::UnlockBuffer,       &PeDirectSound::Restore};

// The constructor passes 11 and 21 as plain numbers, and the tables reach MakeVtable as pointers
// without a length, so a table of another size has to be caught here.
static_assert(sizeof kDeviceArgs / sizeof kDeviceArgs[0] == 11, "IDirectSound has 11 methods");
static_assert(sizeof kDeviceImpl / sizeof kDeviceImpl[0] == 11, "IDirectSound has 11 methods");
static_assert(sizeof kBufferArgs / sizeof kBufferArgs[0] == 21, "IDirectSoundBuffer has 21 methods");
static_assert(sizeof kBufferImpl / sizeof kBufferImpl[0] == 21, "IDirectSoundBuffer has 21 methods");

// A guest DWORD out-location: passed to the device as a host word, copied
// back afterwards; null stays null.
struct OutWord {
    uint32_t guest;
    DWORD value = 0;
    DWORD* pointer() { return guest ? &value : nullptr; }
};

}  // namespace

// Both vtables are made once and shared by the objects of their kind. The traps capture `this`, so
// this object must outlive any guest call through them. When guest memory runs out a vtable stays
// 0, and Wrap then refuses to make objects of that kind.
PeDirectSound::PeDirectSound(GuestCpu& cpu, NativeWindow native_window, Caps caps, std::string module_path)
    : cpu_(cpu), native_window_(std::move(native_window)), caps_(caps), module_path_(std::move(module_path)) {
    device_vtable_ = MakeVtable("IDirectSound", kDeviceMethods, kDeviceArgs, kDeviceImpl, 11);
    buffer_vtable_ = MakeVtable("IDirectSoundBuffer", kBufferMethods, kBufferArgs, kBufferImpl, 21);
}

// Objects the module never released go with it: each native object is
// released of every reference the module held, buffers before the devices
// they came from.
PeDirectSound::~PeDirectSound() {
    std::vector<IUnknown*> left;
    for (bool buffers : {true, false})
        for (const auto& [guest, object] : objects_)
            if (object.is_buffer == buffers) left.push_back(object.native);
    // Relies on Release returning the references left: an object created once and then given two
    // AddRefs takes three calls to reach 0.
    for (IUnknown* native : left)
        while (native->Release() != 0) {
        }
    WarnSoundObjectsLeft(module_path_, static_cast<int>(left.size()));
}

// Takes 4 bytes a method, 44 for a device and 84 for a buffer, and stores the stub addresses the
// guest will call through. Returns 0 when the guest heap is full.
uint32_t PeDirectSound::MakeVtable(const char* interface_name, const char* const* names, const uint32_t* arg_words,
                                   const Method* methods, size_t count) {
    uint32_t table = cpu_.Allocate(4 * static_cast<uint32_t>(count));
    if (table == 0) return 0;
    for (size_t i = 0; i < count; ++i) {
        // A local copy for the handler to capture by value: it runs long after this loop and its
        // parameters are gone.
        Method method = methods[i];
        uint32_t stub = cpu_.AddTrap(
            std::string(interface_name) + "::" + names[i], arg_words[i],
            [this, method](const uint32_t* args, uint32_t* result, std::string* error) {
                return (this->*method)(args, result, error);
            });
        memcpy(cpu_.HostPointer(table + 4 * static_cast<uint32_t>(i)), &stub, 4);
    }
    return table;
}

// Gives one native object one guest address, so a pointer seen twice compares equal in the guest.
// On 0 nothing has been recorded and the native reference is still the caller's to release.
uint32_t PeDirectSound::Wrap(IUnknown* native, bool is_buffer) {
    auto known = guests_.find(native);
    if (known != guests_.end()) return known->second;
    uint32_t vtable = is_buffer ? buffer_vtable_ : device_vtable_;
    uint32_t object = vtable ? cpu_.Allocate(8) : 0;
    if (object == 0) return 0;
    cpu_.ChargeObject();
    // The object's first word is its vtable address, as a COM caller expects; that is all the
    // guest needs to make a call. The second word stays zero.
    memcpy(cpu_.HostPointer(object), &vtable, 4);
    objects_[object] = {native, is_buffer};
    guests_[native] = object;
    if (!is_buffer) ++devices_;
    return object;
}

// Runs after the native count reached 0, so `native` serves as a lookup key here and must not be
// dereferenced. The maps have to lose the object before its address can be handed out again, or a
// new object at that address would inherit the old one's entries.
void PeDirectSound::Forget(uint32_t guest, IUnknown* native) {
    // A buffer released while still locked leaves its guest copies behind; they are freed without
    // being written back, as the native memory went with the buffer.
    for (size_t i = 0; i < locks_.size(); ++i) {
        if (locks_[i].buffer != native) continue;
        for (LockedRegion& region : locks_[i].regions)
            if (region.guest) cpu_.Free(region.guest);
        locks_.erase(locks_.begin() + static_cast<ptrdiff_t>(i));
        break;
    }
    // Has to come before the erase below, which takes the is_buffer flag with it.
    if (!objects_[guest].is_buffer) --devices_;
    objects_.erase(guest);
    guests_.erase(native);
    held_bytes_.erase(guest);
    cpu_.Free(guest);
}

uint32_t PeDirectSound::WrapDevice(IDirectSound* device) { return Wrap(device, false); }
uint32_t PeDirectSound::WrapBuffer(IDirectSoundBuffer* buffer) { return Wrap(buffer, true); }

// The lookup for the methods both vtables share, where either kind of object will do.
bool PeDirectSound::AnyObjectArg(uint32_t guest, Object* object, std::string* error) const {
    auto found = objects_.find(guest);
    if (found == objects_.end()) {
        *error = "a call on " + HexText(guest) + ", which is no live DirectSound object";
        return false;
    }
    *object = found->second;
    return true;
}

// The kind is checked because the callers cast the native pointer on the strength of it: a guest
// can pass a device's address to a buffer method, and the cast would then be to the wrong
// interface.
bool PeDirectSound::ObjectArg(uint32_t guest, bool want_buffer, Object* object, std::string* error) const {
    auto found = objects_.find(guest);
    if (found == objects_.end() || found->second.is_buffer != want_buffer) {
        *error = std::string("a call on ") + HexText(guest) + ", which is no live " +
                 (want_buffer ? "IDirectSoundBuffer" : "IDirectSound") + " object";
        return false;
    }
    *object = found->second;
    return true;
}

// A null address counts as success with nothing written, so callers can pass optional
// out-locations straight on.
bool PeDirectSound::PutWord(uint32_t address, uint32_t value, const char* what, std::string* error) {
    if (address == 0 || cpu_.Write(address, &value, 4)) return true;
    *error = std::string(what) + " at " + HexText(address) + " is not writable guest memory";
    return false;
}

bool PeDirectSound::ReadGuid(uint32_t address, GUID* guid, std::string* error) const {
    if (cpu_.Read(address, guid, sizeof *guid)) return true;
    *error = "a GUID at " + HexText(address) + " outside guest memory";
    return false;
}

// The guest's 20-byte description (four words, then the format's address),
// its PCM format record copied out of guest memory; the device copies what
// it keeps before the call returns.
bool PeDirectSound::ReadDescription(uint32_t address, DSBUFFERDESC* description, WAVEFORMATEX* format,
                                    std::string* error) const {
    // The record is read as words because its last field is a 4-byte address in the guest and an
    // 8-byte pointer in the host, so the two layouts differ from there on. The guest's own size
    // field is passed on as it stands.
    uint32_t words[5];
    if (!cpu_.Read(address, words, sizeof words)) {
        *error = "a buffer description at " + HexText(address) + " outside guest memory";
        return false;
    }
    *description = {words[0], words[1], words[2], words[3], nullptr};
    *format = {};
    if (words[4] == 0) return true;
    // A PCM record up to its bits per sample, as DirectSound reads it.
    if (!cpu_.Read(words[4], format, 16)) {
        *error = "a wave format at " + HexText(words[4]) + " outside guest memory";
        return false;
    }
    // The description now points at the caller's format record, so both must live until the
    // device's call returns. What lies past the 16 bytes read stays zero.
    description->lpwfxFormat = format;
    return true;
}

// Checked before the device makes anything. The sum is 64-bit so that a size near 4 GB cannot wrap
// under the cap. With caps of 32 buffers and 16777216 bytes, a request for 1000000 on top of
// 16000000 held comes to 17000000 and is refused, as is any request with 32 buffers held; a total
// of exactly 16777216 passes.
bool PeDirectSound::WithinCap(uint32_t bytes, std::string* error) const {
    uint64_t held = bytes;
    for (const auto& buffer : held_bytes_) held += buffer.second;
    if (held_bytes_.size() < caps_.max_buffers && held <= caps_.max_bytes) return true;
    *error = "a sound buffer of " + std::to_string(bytes) + " bytes would pass the cap on what a module may hold (" +
             std::to_string(caps_.max_buffers) + " buffers, " + std::to_string(caps_.max_bytes) +
             " bytes in all; " + std::to_string(held_bytes_.size()) + " held)";
    return false;
}

// The native object decides which interfaces it has, but an answer is accepted just when it is the
// object itself, since there is no guest vtable for anything else.
bool PeDirectSound::QueryInterface(const uint32_t* args, uint32_t* result, std::string* error) {
    Object object;
    if (!AnyObjectArg(args[0], &object, error)) return false;
    GUID iid;
    if (!ReadGuid(args[1], &iid, error)) return false;
    void* native = nullptr;
    HRESULT hr = object.native->QueryInterface(iid, args[2] ? &native : nullptr);
    if (native != nullptr && native != object.native) {
        // The query took a reference on the object it returned, which the guest will not get to
        // release.
        static_cast<IUnknown*>(native)->Release();
        *error = "QueryInterface for an interface other than the object's own is not supported";
        return false;
    }
    *result = Code(hr);
    // On success the guest gets its own object's address back and owns the reference the query
    // added; otherwise the location is set to null.
    return PutWord(args[2], native ? args[0] : 0, "QueryInterface's out-location", error);
}

// The methods the device does not serve answer as it does, without a look at
// their arguments.
bool PeDirectSound::Unsupported(const uint32_t* args, uint32_t* result, std::string* error) {
    Object object;
    if (!AnyObjectArg(args[0], &object, error)) return false;
    *result = Code(DSERR_UNSUPPORTED);
    return true;
}

// The count lives in the native object alone, so there is no second one to keep in step.
bool PeDirectSound::AddRef(const uint32_t* args, uint32_t* result, std::string* error) {
    Object object;
    if (!AnyObjectArg(args[0], &object, error)) return false;
    *result = object.native->AddRef();
    return true;
}

bool PeDirectSound::Release(const uint32_t* args, uint32_t* result, std::string* error) {
    Object object;
    if (!AnyObjectArg(args[0], &object, error)) return false;
    *result = object.native->Release();
    // From here on the guest address is dead: a further call on it fails the lookup and stops the
    // guest.
    if (*result == 0) Forget(args[0], object.native);
    return true;
}

bool PeDirectSound::CreateSoundBuffer(const uint32_t* args, uint32_t* result, std::string* error) {
    Object device;
    if (!ObjectArg(args[0], false, &device, error)) return false;
    if (args[3] != 0) {
        *error = "CreateSoundBuffer with an outer object is not supported";
        return false;
    }
    DSBUFFERDESC description;
    WAVEFORMATEX format;
    // `description` and `format` are left unset when the guest passes no description; the lines
    // below test args[1] before they use either.
    if (args[1] && !ReadDescription(args[1], &description, &format, error)) return false;
    const uint32_t bytes = args[1] ? description.dwBufferBytes : 0;
    // A null description counts as 0 bytes but still takes a place among the buffers, so the cap
    // on their number applies before the device gives its answer.
    if (!WithinCap(bytes, error)) return false;
    cpu_.ChargeBytes(bytes);  // the device clears the buffer's memory
    IDirectSoundBuffer* buffer = nullptr;
    HRESULT hr = static_cast<IDirectSound*>(device.native)
                     ->CreateSoundBuffer(args[1] ? &description : nullptr, args[2] ? &buffer : nullptr, nullptr);
    uint32_t guest = 0;
    if (buffer) {
        guest = WrapBuffer(buffer);
        if (guest == 0) {
            // The buffer is in none of the maps yet, so the destructor would not find it; its one
            // reference has to go here.
            buffer->Release();
            *error = "no guest memory left for a sound buffer object";
            return false;
        }
        // The entry WithinCap sums; Forget removes it with the object.
        held_bytes_[guest] = bytes;
    }
    *result = Code(hr);
    // `guest` is still 0 if the device refused, so the location is then cleared. Should the write
    // fail, the buffer stays in objects_ and is released with the rest at the end.
    return PutWord(args[2], guest, "CreateSoundBuffer's out-location", error);
}

bool PeDirectSound::SetCooperativeLevel(const uint32_t* args, uint32_t* result, std::string* error) {
    Object device;
    if (!ObjectArg(args[0], false, &device, error)) return false;
    // A guest window handle is a 32-bit word and has to be translated to the host's. An unknown
    // one stops the call here, before the device sees it.
    void* window = nullptr;
    if (!native_window_(args[1], &window)) {
        *error = "SetCooperativeLevel with window " + HexText(args[1]) + ", which FindWindowA never returned";
        return false;
    }
    *result = Code(static_cast<IDirectSound*>(device.native)->SetCooperativeLevel(static_cast<HWND>(window), args[2]));
    return true;
}

bool PeDirectSound::BufferGetCaps(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    DSBCAPS caps = {};  // five words in both layouts
    // The guest's record is read before the call because the caller fills in its size field, which
    // DirectSound checks.
    if (args[1] && !cpu_.Read(args[1], &caps, sizeof caps)) {
        *error = "GetCaps's record at " + HexText(args[1]) + " outside guest memory";
        return false;
    }
    *result = Code(static_cast<IDirectSoundBuffer*>(buffer.native)->GetCaps(args[1] ? &caps : nullptr));
    if (args[1] && !cpu_.Write(args[1], &caps, sizeof caps)) {
        *error = "GetCaps's record at " + HexText(args[1]) + " is not writable guest memory";
        return false;
    }
    return true;
}

bool PeDirectSound::GetCurrentPosition(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    // The two locations are independent, and either may be null. The values start at 0 and are
    // copied back whatever the HRESULT, so a failed call does not leave host garbage in the guest.
    OutWord play{args[1]}, write{args[2]};
    *result = Code(static_cast<IDirectSoundBuffer*>(buffer.native)->GetCurrentPosition(play.pointer(), write.pointer()));
    return PutWord(play.guest, play.value, "GetCurrentPosition's play location", error) &&
           PutWord(write.guest, write.value, "GetCurrentPosition's write location", error);
}

bool PeDirectSound::GetVolume(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    LONG volume = 0;
    *result = Code(static_cast<IDirectSoundBuffer*>(buffer.native)->GetVolume(args[1] ? &volume : nullptr));
    // Volumes are zero or negative hundredths of a decibel: -10000 reaches the guest as
    // 0xFFFFD8F0, the same bits.
    return PutWord(args[1], static_cast<uint32_t>(volume), "GetVolume's out-location", error);
}

bool PeDirectSound::GetStatus(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    OutWord status{args[1]};
    *result = Code(static_cast<IDirectSoundBuffer*>(buffer.native)->GetStatus(status.pointer()));
    return PutWord(status.guest, status.value, "GetStatus's out-location", error);
}

// The device's pointers are host addresses the guest cannot use, so the native lock is taken first
// and its regions are then mirrored in guest memory. The offset, length and flags are passed on
// for the device to check.
bool PeDirectSound::LockBuffer(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    IDirectSoundBuffer* native = static_cast<IDirectSoundBuffer*>(buffer.native);
    void* first = nullptr;
    void* second = nullptr;
    DWORD first_bytes = 0, second_bytes = 0;
    HRESULT hr = native->Lock(args[1], args[2], args[3] ? &first : nullptr, args[4] ? &first_bytes : nullptr,
                              args[5] ? &second : nullptr, args[6] ? &second_bytes : nullptr, args[7]);
    // A lock that runs past the buffer's end comes back in two parts: 300 bytes from offset 900 of
    // a 1000-byte buffer give 100 at the end and 200 at the start. A region without a pointer is
    // entered with length 0.
    Lock lock = {native, {{0, first, first ? first_bytes : 0}, {0, second, second ? second_bytes : 0}}};
    // The guest writes into copies of the regions in its own memory; Unlock
    // copies them back.
    for (LockedRegion& region : lock.regions) {
        if (region.native == nullptr || region.bytes == 0) continue;
        region.guest = cpu_.Allocate(region.bytes);
        if (region.guest == 0) {
            // Undoes the native lock with both lengths 0, as nothing was written, and frees a
            // first copy that may already exist. The lock is not in locks_ yet, so no later call
            // would do either.
            native->Unlock(first, 0, second, 0);
            for (LockedRegion& r : lock.regions)
                if (r.guest) cpu_.Free(r.guest);
            *error = "no guest memory left for a locked region of " + std::to_string(region.bytes) + " bytes";
            return false;
        }
        // The copy starts with the sound already there: a guest that changes a few bytes and
        // unlocks the full length would otherwise overwrite the rest with zeros.
        memcpy(cpu_.HostPointer(region.guest), region.native, region.bytes);
        cpu_.ChargeBytes(region.bytes);
    }
    // A failed lock has no regions and leaves no entry, so a later unlock goes to the device for
    // its answer.
    if (lock.regions[0].guest || lock.regions[1].guest) locks_.push_back(lock);
    *result = Code(hr);
    return PutWord(args[3], lock.regions[0].guest, "Lock's first region location", error) &&
           PutWord(args[4], first_bytes, "Lock's first length location", error) &&
           PutWord(args[5], lock.regions[1].guest, "Lock's second region location", error) &&
           PutWord(args[6], second_bytes, "Lock's second length location", error);
}

bool PeDirectSound::UnlockBuffer(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    IDirectSoundBuffer* native = static_cast<IDirectSoundBuffer*>(buffer.native);
    // A buffer has at most one lock at a time.
    size_t i = 0;
    while (i < locks_.size() && locks_[i].buffer != native) ++i;
    if (i == locks_.size()) {
        *result = Code(native->Unlock(nullptr, args[2], nullptr, args[4]));  // the device's own answer
        return true;
    }
    Lock& lock = locks_[i];
    // The guest's regions stand for the device's; anything else is passed on
    // as no region, which the device refuses as it would a wrong address.
    void* native_regions[2] = {nullptr, nullptr};
    // The guest passes address and length in turn after `this`, so the addresses are words 1 and 3
    // and the lengths words 2 and 4.
    const uint32_t guest_regions[2] = {args[1], args[3]}, written[2] = {args[2], args[4]};
    for (int r = 0; r < 2; ++r) {
        LockedRegion& region = lock.regions[r];
        // The address must be the exact one Lock gave out for this region; one inside it does not
        // match, and nothing is copied.
        if (region.guest == 0 || guest_regions[r] != region.guest) continue;
        native_regions[r] = region.native;
        // Keeps the copy inside the region: for 500 bytes reported on a 300-byte region, 300 are
        // copied.
        uint32_t bytes = written[r] < region.bytes ? written[r] : region.bytes;
        memcpy(region.native, cpu_.HostPointer(region.guest), bytes);
        cpu_.ChargeBytes(bytes);
    }
    // The copying above has to come first, since the native pointers are no longer ours to write
    // through once the device has unlocked.
    HRESULT hr = native->Unlock(native_regions[0], args[2], native_regions[1], args[4]);
    *result = Code(hr);
    // After a refusal the entry and its copies stay, so the guest can unlock again with the right
    // addresses.
    if (hr >= 0) {  // the lock is over: its guest copies go
        // Before the erase, because `lock` refers to the element that goes.
        for (LockedRegion& region : lock.regions)
            if (region.guest) cpu_.Free(region.guest);
        locks_.erase(locks_.begin() + static_cast<ptrdiff_t>(i));
    }
    return true;
}

// The words go on unchanged and the device judges them. The same holds for SetCurrentPosition
// below, where an offset out of range comes back as the device's error code.
bool PeDirectSound::Play(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    *result = Code(static_cast<IDirectSoundBuffer*>(buffer.native)->Play(args[1], args[2], args[3]));
    return true;
}

bool PeDirectSound::SetCurrentPosition(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    *result = Code(static_cast<IDirectSoundBuffer*>(buffer.native)->SetCurrentPosition(args[1]));
    return true;
}

bool PeDirectSound::SetVolume(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    *result = Code(static_cast<IDirectSoundBuffer*>(buffer.native)->SetVolume(static_cast<LONG>(args[1])));
    // Back to signed before the call: the guest's 0xFFFFFC18 is -1000.
    return true;
}

// Leaves locks_ and held_bytes_ alone: a stopped buffer still counts toward the cap until its last
// Release.
bool PeDirectSound::Stop(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    *result = Code(static_cast<IDirectSoundBuffer*>(buffer.native)->Stop());
    return true;
}

bool PeDirectSound::Restore(const uint32_t* args, uint32_t* result, std::string* error) {
    Object buffer;
    if (!ObjectArg(args[0], true, &buffer, error)) return false;
    *result = Code(static_cast<IDirectSoundBuffer*>(buffer.native)->Restore());
    return true;
}

// Not a vtable method, so there is no `this`: word 0 is the device GUID's address, word 1 the
// out-location and word 2 the outer object.
bool PeDirectSound::Create(const uint32_t* args, uint32_t* result, std::string* error) {
    if (args[0] != 0) {
        *error = "DirectSoundCreate for a device other than the default one is not supported";
        return false;
    }
    if (args[2] != 0) {
        *error = "DirectSoundCreate with an outer object is not supported";
        return false;
    }
    // Wrap raises devices_ and Forget lowers it, so releasing a device makes room for another.
    // With a cap of 8, the eighth is made and a ninth stops the call.
    if (devices_ >= caps_.max_devices) {
        *error = "a DirectSound object would pass the cap on what a module may hold (" +
                 std::to_string(caps_.max_devices) + " DirectSound objects; " + std::to_string(devices_) + " held)";
        return false;
    }
    IDirectSound* device = nullptr;
    HRESULT hr = DirectSoundCreate(nullptr, args[1] ? &device : nullptr, nullptr);
    uint32_t guest = 0;
    if (device) {
        guest = WrapDevice(device);
        if (guest == 0) {
            // As with buffers, an object that could not be wrapped is unknown to the destructor
            // and must be released here.
            device->Release();
            *error = "no guest memory left for a DirectSound object";
            return false;
        }
    }
    *result = static_cast<uint32_t>(hr);
    // Writes 0 when no device was made. If the write fails, the device is already in objects_ and
    // goes with the leftovers.
    if (args[1] && !cpu_.Write(args[1], &guest, 4)) {
        *error = "DirectSoundCreate's out-location is not writable guest memory";
        return false;
    }
    return true;
}
