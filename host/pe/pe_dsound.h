// DirectSound for a PE32 module: COM objects in guest memory whose vtables
// are traps, each method forwarded to the native software sound device, so a
// module running on the emulated CPU plays into the same device (and the
// same mixed audio track) as a native one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/pe/guest_cpu.h"
#include "platform/platform.h"

// The module's live DirectSound objects and buffers, each a guest object
// standing for a native one.
class PeDirectSound {
public:
    // The native window a guest window handle stands for; false for a
    // handle the module was never given.
    using NativeWindow = std::function<bool(uint32_t guest, void** native)>;

    // What a module may make the host hold: sound buffers, their bytes,
    // and DirectSound objects.
    struct Caps {
        uint32_t max_buffers;
        uint32_t max_bytes;
        uint32_t max_devices = 8;
    };

    // `module_path` names the module in the warning about objects it left.
    PeDirectSound(GuestCpu& cpu, NativeWindow native_window, Caps caps, std::string module_path);
    ~PeDirectSound();
    PeDirectSound(const PeDirectSound&) = delete;
    PeDirectSound& operator=(const PeDirectSound&) = delete;

    // HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* object, LPUNKNOWN outer)
    bool Create(const uint32_t* args, uint32_t* result, std::string* error);

    // The guest object for a native object: the one it already has, else a
    // new one (0 when guest memory is full), so that one native object has
    // one guest object, as a COM object has one address.
    uint32_t WrapDevice(IDirectSound* device);
    uint32_t WrapBuffer(IDirectSoundBuffer* buffer);

    // A method of a guest object, called through its vtable: `args[0]` is
    // the object; the rest are the method's own arguments.
    using Method = bool (PeDirectSound::*)(const uint32_t* args, uint32_t* result, std::string* error);

    struct Object {
        IUnknown* native;
        bool is_buffer;
    };
    // A region handed out by Lock: guest memory mirroring the device's.
    struct LockedRegion {
        uint32_t guest;
        void* native;
        uint32_t bytes;
    };
    struct Lock {
        IDirectSoundBuffer* buffer;
        LockedRegion regions[2];
    };

    // Every method the device does not serve: DSERR_UNSUPPORTED.
    bool Unsupported(const uint32_t* args, uint32_t* result, std::string* error);
    // IUnknown, both interfaces.
    bool QueryInterface(const uint32_t* args, uint32_t* result, std::string* error);
    bool AddRef(const uint32_t* args, uint32_t* result, std::string* error);
    bool Release(const uint32_t* args, uint32_t* result, std::string* error);
    // IDirectSound.
    bool CreateSoundBuffer(const uint32_t* args, uint32_t* result, std::string* error);
    bool SetCooperativeLevel(const uint32_t* args, uint32_t* result, std::string* error);
    // IDirectSoundBuffer.
    bool BufferGetCaps(const uint32_t* args, uint32_t* result, std::string* error);
    bool GetCurrentPosition(const uint32_t* args, uint32_t* result, std::string* error);
    bool GetVolume(const uint32_t* args, uint32_t* result, std::string* error);
    bool GetStatus(const uint32_t* args, uint32_t* result, std::string* error);
    bool LockBuffer(const uint32_t* args, uint32_t* result, std::string* error);
    bool Play(const uint32_t* args, uint32_t* result, std::string* error);
    bool SetCurrentPosition(const uint32_t* args, uint32_t* result, std::string* error);
    bool SetVolume(const uint32_t* args, uint32_t* result, std::string* error);
    bool Stop(const uint32_t* args, uint32_t* result, std::string* error);
    bool UnlockBuffer(const uint32_t* args, uint32_t* result, std::string* error);
    bool Restore(const uint32_t* args, uint32_t* result, std::string* error);

private:
    uint32_t Wrap(IUnknown* native, bool is_buffer);
    uint32_t MakeVtable(const char* interface_name, const char* const* names, const uint32_t* arg_words,
                        const Method* methods, size_t count);
    bool AnyObjectArg(uint32_t guest, Object* object, std::string* error) const;
    bool ObjectArg(uint32_t guest, bool want_buffer, Object* object, std::string* error) const;
    bool PutWord(uint32_t address, uint32_t value, const char* what, std::string* error);
    bool ReadGuid(uint32_t address, GUID* guid, std::string* error) const;
    bool ReadDescription(uint32_t address, DSBUFFERDESC* description, WAVEFORMATEX* format,
                         std::string* error) const;
    // False with a message when one more buffer of `bytes` would pass the
    // module's cap on what it makes the host hold.
    bool WithinCap(uint32_t bytes, std::string* error) const;
    // A guest object whose native object has gone: forgotten, with the
    // guest copies of a lock it held.
    void Forget(uint32_t guest, IUnknown* native);

    GuestCpu& cpu_;
    NativeWindow native_window_;
    Caps caps_;
    std::string module_path_;
    uint32_t device_vtable_ = 0;
    uint32_t buffer_vtable_ = 0;
    std::map<uint32_t, Object> objects_;  // by guest address
    std::map<IUnknown*, uint32_t> guests_;  // the guest address of each native object
    uint32_t devices_ = 0;                  // live DirectSound objects among them
    std::vector<Lock> locks_;
    std::map<uint32_t, uint32_t> held_bytes_;  // each live buffer's size, by guest address
};
