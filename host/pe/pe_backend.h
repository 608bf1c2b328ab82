// The emulated backend: runs a PE32 gauge module on an x86-32 CPU emulator
// inside this 64-bit host, with the module's imports answered by the platform
// stand-in and its records at the exact 32-bit layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/backend/module_backend.h"
#include "host/pe/guest_cpu.h"

// How a PE32 module is run: the limits of every call into it, and how much it
// may make the host hold in sound buffers and DirectSound objects.
struct PeRunOptions {
    GuestLimits limits;
    uint32_t max_sound_buffers = 32;
    uint32_t max_sound_bytes = 16u << 20;
    uint32_t max_sound_devices = 8;
};

// The defaults, with the instruction limit of one call taken from
// PANELHOST_GUEST_INSTRUCTIONS when it is set (a positive count).
PeRunOptions DefaultPeRunOptions();

// Loads the PE32 module at `path` (its DllMain is called for process attach).
// Null with a message naming the file and what was wrong on failure.
std::unique_ptr<ModuleBackend> OpenPeModule(const std::string& path, std::string* error);

// The same, at `base` instead of the module's preferred base (0: preferred),
// so that its relocations are applied.
std::unique_ptr<ModuleBackend> OpenPeModuleAt(const std::string& path, uint32_t base, std::string* error);
// The same with options of one's own.
std::unique_ptr<ModuleBackend> OpenPeModuleWith(const std::string& path, const PeRunOptions& options,
                                                std::string* error);
