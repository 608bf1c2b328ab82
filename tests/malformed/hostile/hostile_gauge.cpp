// A gauge module that misbehaves on purpose, one way per build (HOSTILE_KIND),
// to show that the emulated backend survives it: a background and an icon
// whose value callback, or whose initialize, does the harm.
#include <string.h>

#include "panel/gauge_frame.h"
#include "platform/platform.h"

#define HOSTILE_RUNAWAY 1    // the value callback never returns
#define HOSTILE_RECURSIVE 2  // the value callback asks the host to update the gauge again
#define HOSTILE_SILENT 3     // the value callback leaves no value on the x87 stack
#define HOSTILE_HOARDER 4    // initialize makes the host hold sound buffer after sound buffer
// Modules that keep a host service busy with little code of their own:
#define HOSTILE_LOCKER 5     // while airspeed is not 0, the value callback locks and unlocks 8 MiB of sound
#define HOSTILE_CHURNER 6    // initialize makes and releases DirectSound objects without end
#define HOSTILE_COLLECTOR 7  // initialize makes DirectSound objects without end, releasing none
#define HOSTILE_DRAWER 8     // initialize asks the host to draw the gauge without end
#define HOSTILE_BINDER 9     // initialize binds variable after variable

#ifndef HOSTILE_KIND
#error "a hostile build defines HOSTILE_KIND"
#endif

extern StaticImageElement HostileBackground;
extern IconElement HostileIcon;

static char HostileGaugeName[] = HOSTILE_GAUGE_NAME;

ElementHeader* ModuleElements[] = {&HostileBackground.header, nullptr};
static ElementHeader* HostileIconList[] = {&HostileIcon.header, nullptr};

static uint32_t GAUGE_CALL HostileInitialize(void);

GaugeHeader ModuleGaugeHeader = {
    GAUGE_HEADER_VERSION, HostileGaugeName, ModuleElements,
    GaugeQuery, GaugeInstall, HostileInitialize, GaugeUpdate, GaugeGenerate, GaugeDraw, GaugeKill,
    0, 4, {},
};

static FailureRecord HostileFailures[] = {{0, 0, 0}};

#if HOSTILE_KIND == HOSTILE_LOCKER
#define HOSTILE_VAR 0x3D  // airspeed: a scenario sets off the loop once the panel runs
static LPDIRECTSOUNDBUFFER HostileBuffer = nullptr;
static const DWORD kHostileBufferBytes = 8u << 20;
#else
#define HOSTILE_VAR 1
#endif

#if HOSTILE_KIND >= HOSTILE_HOARDER && HOSTILE_KIND <= HOSTILE_COLLECTOR
// A DirectSound object, or null.
static LPDIRECTSOUND HostileDevice(void) {
    LPDIRECTSOUND device = nullptr;
    return DirectSoundCreate(nullptr, &device, nullptr) == DS_OK ? device : nullptr;
}
#endif

#if HOSTILE_KIND == HOSTILE_HOARDER || HOSTILE_KIND == HOSTILE_LOCKER
// A sound buffer of `bytes` on `device`, or null.
static LPDIRECTSOUNDBUFFER HostileSoundBuffer(LPDIRECTSOUND device, DWORD bytes) {
    WAVEFORMATEX format;
    memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 22050;
    format.nAvgBytesPerSec = 44100;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    DSBUFFERDESC description;
    memset(&description, 0, sizeof description);
    description.dwSize = sizeof description;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = &format;
    LPDIRECTSOUNDBUFFER buffer = nullptr;
    return device->CreateSoundBuffer(&description, &buffer, nullptr) == DS_OK ? buffer : nullptr;
}
#endif

#if HOSTILE_KIND == HOSTILE_SILENT
// Returns without loading anything onto the x87 stack.
extern "C" double GAUGE_CALL HostileValue(ModuleVar* var);
__asm__(".globl _HostileValue@4\n_HostileValue@4:\n    ret $4\n");
#else
extern "C" double GAUGE_CALL HostileValue(ModuleVar* var) {
    (void)var;
#if HOSTILE_KIND == HOSTILE_RUNAWAY
    volatile int spinning = 1;
    while (spinning) {
    }
#elif HOSTILE_KIND == HOSTILE_RECURSIVE
    PanelService<ElementServiceFn>(SERVICE_UPDATE_ELEMENTS)(ModuleElements[0]);
#elif HOSTILE_KIND == HOSTILE_LOCKER
    while (var->value != 0 && HostileBuffer != nullptr) {
        LPVOID first = nullptr, second = nullptr;
        DWORD first_bytes = 0, second_bytes = 0;
        if (HostileBuffer->Lock(0, kHostileBufferBytes, &first, &first_bytes, &second, &second_bytes, 0) == DS_OK)
            HostileBuffer->Unlock(first, first_bytes, second, second_bytes);
    }
#endif
    return 0.0;
}
#endif

static uint32_t GAUGE_CALL HostileInitialize(void) {
#if HOSTILE_KIND == HOSTILE_HOARDER
    if (LPDIRECTSOUND device = HostileDevice())
        for (int i = 0; i < 1000; ++i) HostileSoundBuffer(device, 4u << 20);
#elif HOSTILE_KIND == HOSTILE_LOCKER
    if (LPDIRECTSOUND device = HostileDevice()) HostileBuffer = HostileSoundBuffer(device, kHostileBufferBytes);
#elif HOSTILE_KIND == HOSTILE_CHURNER
    for (;;)
        if (LPDIRECTSOUND device = HostileDevice()) device->Release();
#elif HOSTILE_KIND == HOSTILE_COLLECTOR
    for (;;) HostileDevice();
#elif HOSTILE_KIND == HOSTILE_DRAWER
    for (;;) PanelService<ElementServiceFn>(SERVICE_DRAW_ELEMENTS)(ModuleElements[0]);
#elif HOSTILE_KIND == HOSTILE_BINDER
    static ModuleVar vars[512];
    for (uint32_t i = 0;; ++i) {
        vars[i % 512].var_id = 1;
        PanelService<VarServiceFn>(SERVICE_BIND_VAR)(&vars[i % 512]);
    }
#endif
    return GaugeInitialize();
}

StaticImageElement HostileBackground = {
    {ELEMENT_STATIC_IMAGE, BACKGROUND_RESOURCE_ID, 0, 0, {}, 0, 0, &ModuleGaugeHeader, 0, HostileIconList,
     HostileFailures, 3, {}},
    nullptr,
    {},
};

IconElement HostileIcon = {
    {ELEMENT_ICON, BACKGROUND_RESOURCE_ID, 0, 0, {}, 0, 0, &ModuleGaugeHeader, 0, nullptr, HostileFailures, 3, {}},
    {HOSTILE_VAR, {}, 0.0, {}},
    HostileValue,
    {},
    1,
    {},
};

MouseRect MouseList[] = {
    {MOUSE_RECT_PARENT, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
    {MOUSE_RECT_END_OF_PARENT, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
    {MOUSE_RECT_END_OF_LIST, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
};
