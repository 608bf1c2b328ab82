// The host's side of the platform stand-in: what a desktop and a loader would
// give the program that loads gauge modules.
#pragma once

#include "platform/platform.h"

#if !defined(_WIN32)

// Opens and closes a top-level window that FindWindowA can find.
PLATFORM_API HWND PlatformCreateWindow(LPCSTR class_name, LPCSTR title);
PLATFORM_API void PlatformDestroyWindow(HWND window);

// The handle of the loaded module that contains `address`, as GetModuleHandleA
// would give it for that module's file name; null if no module contains it.
PLATFORM_API HMODULE PlatformModuleOf(const void* address);

#endif
