// The warning sound player. Each slot's sound sits in a static DirectSound
// buffer, created and filled from the module's own WAV resource at
// initialize time, so that playing costs a rewind and a Play: no allocation,
// no lookup, no copy. A buffer whose memory the platform took away is
// restored and refilled from the resource when it is next played.
#include "sound/sound_player.h"

#include <string.h>

#include "sound/wav_reader.h"

namespace {

constexpr int kSoundNameChars = 260;
// The buffer description's size in its DirectSound 5 form.
constexpr DWORD kBufferDescriptionBytes = 20;
constexpr DWORD kSlotBufferFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
static_assert(kSlotBufferFlags == 0xE2, "slot buffers are static with frequency, pan and volume control");
#if defined(_WIN32)
static_assert(sizeof(DSBUFFERDESC) == kBufferDescriptionBytes, "the 20-byte buffer description");
#endif

// The player's state: one set per module, closed at load.
LPDIRECTSOUND SoundDevice = nullptr;
const char SoundNames[SOUND_SLOT_COUNT][kSoundNameChars] = {"STOP"};
LPDIRECTSOUNDBUFFER SoundBuffers[SOUND_SLOT_COUNT] = {};

HMODULE OwnModule() { return GetModuleHandleA(ModuleFileName); }

int SoundCloseDevice() {
    if (SoundDevice != nullptr) {
        SoundDevice->Release();
        SoundDevice = nullptr;
    }
    return 1;
}

int SoundOpenDevice(HWND window) {
    if (SoundDevice != nullptr) return 1;  // the first window stays in force
    LPDIRECTSOUND created = nullptr;
    if (DirectSoundCreate(nullptr, &created, nullptr) != DS_OK) return 0;
    SoundDevice = created;
    if (SoundDevice->SetCooperativeLevel(window, DSSCL_NORMAL) != DS_OK) {
        SoundCloseDevice();
        return 0;
    }
    return 1;
}

int FillWavBuffer(LPDIRECTSOUNDBUFFER buffer, const uint8_t* samples, uint32_t count) {
    if (buffer == nullptr || samples == nullptr || count == 0) return 0;
    LPVOID first = nullptr;
    LPVOID second = nullptr;
    DWORD first_bytes = 0;
    DWORD second_bytes = 0;
    if (buffer->Lock(0, count, &first, &first_bytes, &second, &second_bytes, 0) < 0) return 0;
    memcpy(first, samples, first_bytes);
    if (second_bytes != 0) memcpy(second, samples + first_bytes, second_bytes);
    buffer->Unlock(first, first_bytes, second, second_bytes);
    return 1;
}

LPDIRECTSOUNDBUFFER CreateWavBuffer(LPDIRECTSOUND device, const char* name) {
    DSBUFFERDESC description;
    memset(&description, 0, sizeof(description));
    // The description is zero, so its format and size start unset, as the
    // reader's out-locations must.
    const void* format = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t count = 0;
    if (!FindWavResource(OwnModule(), name, &format, &samples, &count)) return nullptr;
    // The format record is not copied: the description points into the image.
    description.lpwfxFormat = static_cast<LPWAVEFORMATEX>(const_cast<void*>(format));
    description.dwBufferBytes = count;
    description.dwSize = kBufferDescriptionBytes;
    description.dwFlags = kSlotBufferFlags;
    LPDIRECTSOUNDBUFFER buffer = nullptr;
    if (device->CreateSoundBuffer(&description, &buffer, nullptr) < 0) return nullptr;
    if (!FillWavBuffer(buffer, samples, count)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

int ReloadWavBuffer(LPDIRECTSOUNDBUFFER buffer, const char* name) {
    const uint8_t* samples = nullptr;
    uint32_t count = 0;
    if (!FindWavResource(OwnModule(), name, nullptr, &samples, &count)) return 0;
    if (buffer->Restore() < 0) return 0;
    return FillWavBuffer(buffer, samples, count);
}

int SoundLoadSlot(int slot) {
    if (SoundDevice != nullptr && SoundBuffers[slot] == nullptr && SoundNames[slot][0] != '\0')
        SoundBuffers[slot] = CreateWavBuffer(SoundDevice, SoundNames[slot]);
    return SoundBuffers[slot] != nullptr ? 1 : 0;
}

int SoundFreeSlot(int slot) {
    if (SoundBuffers[slot] != nullptr) {
        SoundBuffers[slot]->Release();
        SoundBuffers[slot] = nullptr;
    }
    return 1;
}

// Playing the primary buffer, looping, asks DirectSound to keep its mixer
// running while no slot plays. Nothing here is relied on; failures are ignored.
void StartPrimaryBuffer() {
    DSBUFFERDESC description;
    memset(&description, 0, sizeof(description));
    description.dwSize = kBufferDescriptionBytes;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    if (SoundDevice->CreateSoundBuffer(&description, &primary, nullptr) >= 0) {
        primary->Play(0, 0, DSBPLAY_LOOPING);
        primary->Release();
    }
}

}  // namespace

int SoundInit(HWND window) {
    SoundOpenDevice(window);
    if (SoundDevice == nullptr) return 1;
    for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) SoundLoadSlot(slot);
    StartPrimaryBuffer();
    return 1;
}

int SoundPlay(int slot) {
    LPDIRECTSOUNDBUFFER buffer = SoundBuffers[slot];
    if (SoundDevice == nullptr || buffer == nullptr) return 0;
    buffer->SetCurrentPosition(0);
    HRESULT played = buffer->Play(0, 0, 0);
    bool failed = false;
    if (played == DSERR_BUFFERLOST) {
        if (buffer->Restore() == DS_OK) {
            if (ReloadWavBuffer(buffer, SoundNames[slot]) == 1) {
                buffer->SetCurrentPosition(0);
                played = buffer->Play(0, 0, 0);
            } else {
                failed = true;
            }
        } else {
            failed = true;
        }
    }
    return played == DS_OK && !failed ? 1 : 0;
}

int SoundSetVolume(int slot, int volume) {
    if (SoundDevice == nullptr || SoundBuffers[slot] == nullptr) return 0;
    return SoundBuffers[slot]->SetVolume(volume);
}

int SoundShutdown(void) {
    for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) SoundFreeSlot(slot);
    SoundCloseDevice();
    return 1;
}
