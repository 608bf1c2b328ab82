// DirectSound as the gauge modules see it where the build is not Windows: the
// result codes, flags, records and the two COM interfaces with their methods
// in vtable order, served by the software sound device (sound_device.cpp).
// Included by platform/platform.h; on Windows the system's dsound.h is used.
#pragma once

#include "platform/windows_types.h"

#if !defined(_WIN32)

typedef uint32_t ULONG;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef const GUID* LPCGUID;
typedef const GUID& REFIID;

// Result codes.
#define DSRESULT(code) (static_cast<HRESULT>(static_cast<uint32_t>(code)))
#define DS_OK DSRESULT(0)
#define E_NOINTERFACE DSRESULT(0x80004002u)
#define DSERR_UNSUPPORTED DSRESULT(0x80004001u)
#define DSERR_GENERIC DSRESULT(0x80004005u)
#define DSERR_OUTOFMEMORY DSRESULT(0x8007000Eu)
#define DSERR_INVALIDPARAM DSRESULT(0x80070057u)
#define DSERR_NOAGGREGATION DSRESULT(0x80040110u)
#define DSERR_ALLOCATED DSRESULT(0x8878000Au)
#define DSERR_CONTROLUNAVAIL DSRESULT(0x8878001Eu)
#define DSERR_INVALIDCALL DSRESULT(0x88780032u)
#define DSERR_PRIOLEVELNEEDED DSRESULT(0x88780046u)
#define DSERR_BADFORMAT DSRESULT(0x88780064u)
#define DSERR_NODRIVER DSRESULT(0x88780078u)
#define DSERR_ALREADYINITIALIZED DSRESULT(0x88780082u)
#define DSERR_BUFFERLOST DSRESULT(0x88780096u)

// Cooperative levels.
#define DSSCL_NORMAL 1u
#define DSSCL_PRIORITY 2u
#define DSSCL_EXCLUSIVE 3u
#define DSSCL_WRITEPRIMARY 4u

// Buffer capabilities (DSBUFFERDESC::dwFlags).
#define DSBCAPS_PRIMARYBUFFER 0x01u
#define DSBCAPS_STATIC 0x02u
#define DSBCAPS_LOCHARDWARE 0x04u
#define DSBCAPS_LOCSOFTWARE 0x08u
#define DSBCAPS_CTRL3D 0x10u
#define DSBCAPS_CTRLFREQUENCY 0x20u
#define DSBCAPS_CTRLPAN 0x40u
#define DSBCAPS_CTRLVOLUME 0x80u

#define DSBPLAY_LOOPING 0x01u

#define DSBSTATUS_PLAYING 0x01u
#define DSBSTATUS_BUFFERLOST 0x02u
#define DSBSTATUS_LOOPING 0x04u

#define DSBLOCK_FROMWRITECURSOR 0x01u
#define DSBLOCK_ENTIREBUFFER 0x02u

#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_RIGHT 10000
#define DSBFREQUENCY_ORIGINAL 0u
#define DSBFREQUENCY_MIN 100u
#define DSBFREQUENCY_MAX 200000u
#define DSBSIZE_MIN 4u
#define DSBSIZE_MAX 0x0FFFFFFFu

#define DSSPEAKER_MONO 2u

#define WAVE_FORMAT_PCM 1u

#pragma pack(push, 1)
// The wave format record, 18 bytes as stored.
struct WAVEFORMATEX {
    WORD wFormatTag;        // 1: PCM
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;       // bytes per frame of all channels
    WORD wBitsPerSample;
    WORD cbSize;            // extra bytes after the record (not read for PCM)
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

// The buffer description in its DirectSound 5 form (20 bytes where an
// address is 4 bytes).
struct DSBUFFERDESC {
    DWORD dwSize;           // 20
    DWORD dwFlags;          // DSBCAPS_*
    DWORD dwBufferBytes;    // 0 for the primary buffer
    DWORD dwReserved;       // 0
    LPWAVEFORMATEX lpwfxFormat;  // null for the primary buffer
};
typedef DSBUFFERDESC* LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

struct DSBCAPS {
    DWORD dwSize;           // sizeof(DSBCAPS), set by the caller
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
typedef DSBCAPS* LPDSBCAPS;

struct DSCAPS;  // device capabilities; the software device reports none
typedef DSCAPS* LPDSCAPS;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

struct IDirectSoundBuffer;
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

struct IDirectSound : IUnknown {
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) = 0;
    virtual HRESULT GetCaps(LPDSCAPS caps) = 0;
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT Compact() = 0;
    virtual HRESULT GetSpeakerConfig(LPDWORD config) = 0;
    virtual HRESULT SetSpeakerConfig(DWORD config) = 0;
    virtual HRESULT Initialize(LPCGUID device) = 0;
};
typedef IDirectSound* LPDIRECTSOUND;

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetCaps(LPDSBCAPS caps) = 0;
    virtual HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX format, DWORD capacity, LPDWORD written) = 0;
    virtual HRESULT GetVolume(LPLONG volume) = 0;
    virtual HRESULT GetPan(LPLONG pan) = 0;
    virtual HRESULT GetFrequency(LPDWORD frequency) = 0;
    virtual HRESULT GetStatus(LPDWORD status) = 0;
    virtual HRESULT Initialize(LPDIRECTSOUND device, LPCDSBUFFERDESC description) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD first_bytes, LPVOID* second,
                         LPDWORD second_bytes, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID first, DWORD first_bytes, LPVOID second, DWORD second_bytes) = 0;
    virtual HRESULT Restore() = 0;
};

// Creates a DirectSound object on the default device (`device` null).
PLATFORM_API HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* object, LPUNKNOWN outer);

#endif
