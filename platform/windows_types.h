// The Windows base types, calling-convention and export macros the
// stand-in's declarations are written with where the build is not Windows;
// shared by platform.h and dsound_api.h so neither needs the other.
#pragma once

#if !defined(_WIN32)

#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define PLATFORM_API extern "C" __attribute__((visibility("default")))

typedef int BOOL;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef int32_t HRESULT;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef struct PlatformModule* HMODULE;
typedef HMODULE HINSTANCE;
typedef struct PlatformWindow* HWND;
typedef struct PlatformResource* HRSRC;
typedef void* HGLOBAL;

enum : DWORD {
    DLL_PROCESS_DETACH = 0,
    DLL_PROCESS_ATTACH = 1,
    DLL_THREAD_ATTACH = 2,
    DLL_THREAD_DETACH = 3,
};

#endif
