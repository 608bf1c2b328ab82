// DirectSound for a PE32 module: COM objects in guest memory whose vtables
// are traps, each method forwarded to the native software sound device, so a
// module running on the emulated CPU plays into the same device (and the
// same mixed audio track) as a native one.
#pragma once

#include <cstdint>
#include <string>

struct PeModuleState;

// HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* object, LPUNKNOWN outer)
bool DirectSoundCreateCall(PeModuleState& state, const uint32_t* args, uint32_t* result, std::string* error);

// The module's live DirectSound objects and buffers.
class PeDirectSound {
public:
    PeDirectSound();
    ~PeDirectSound();
};
