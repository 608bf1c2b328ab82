// The warning sound player: one DirectSound object per module and one static
// buffer per sound slot, built from the module's own WAV resources.
#pragma once

#include "platform/platform.h"

// Slots and their resource names are fixed: slot 0 is "STOP".
constexpr int SOUND_SLOT_COUNT = 1;

// The module's own file name ("<gauge name>.gau"), through which the player
// reaches the module's resources. Defined by each module that plays sound.
extern const char ModuleFileName[];

// Opens the player on `window` (may be null) and loads every slot. Always 1.
int SoundInit(HWND window);
// Plays slot `slot` once from its first sample. 1 when it started, else 0.
int SoundPlay(int slot);
// Sets slot `slot`'s volume (hundredths of a decibel, 0 full, -10000 silent).
// 0 when the player is closed or the slot is empty, else SetVolume's result.
int SoundSetVolume(int slot, int volume);
// Releases every slot buffer, then the DirectSound object. Always 1.
int SoundShutdown(void);
