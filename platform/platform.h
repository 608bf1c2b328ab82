// The platform calls the gauge modules make. On Windows these are the real
// system headers; elsewhere they are declared here and served by our own
// stand-in library (libgaugeplatform), which plays the part of the system:
// module handles and resources, top-level windows, and a software sound device.
#pragma once

#if defined(_WIN32)

#include <windows.h>
#include <mmsystem.h>
// The 20-byte DirectSound 5 buffer description the sound player fills.
#define DIRECTSOUND_VERSION 0x0500
#include <dsound.h>

#else

#include "platform/windows_types.h"

// Resource names and types are either strings or small integers carried in
// the pointer, as on Windows.
#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<uint16_t>(id))))
#define IS_INTRESOURCE(name) ((reinterpret_cast<uintptr_t>(name) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_VERSION MAKEINTRESOURCEA(16)

// The loaded module whose file name (without folders) is `name`, or null.
PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name);
// A resource of the module (null: of the host program), or null.
PLATFORM_API HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
PLATFORM_API LPVOID LockResource(HGLOBAL loaded);
PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource);

// The top-level window with this class and title, or null.
PLATFORM_API HWND FindWindowA(LPCSTR class_name, LPCSTR title);

#include "platform/dsound_api.h"

#endif
