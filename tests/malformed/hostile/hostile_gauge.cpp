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
#endif
    return 0.0;
}
#endif

static uint32_t GAUGE_CALL HostileInitialize(void) {
#if HOSTILE_KIND == HOSTILE_HOARDER
    LPDIRECTSOUND device = nullptr;
    if (DirectSoundCreate(nullptr, &device, nullptr) == DS_OK) {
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
        description.dwBufferBytes = 4u << 20;
        description.lpwfxFormat = &format;
        LPDIRECTSOUNDBUFFER buffer = nullptr;
        for (int i = 0; i < 1000; ++i) device->CreateSoundBuffer(&description, &buffer, nullptr);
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
    {1, {}, 0.0, {}},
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
