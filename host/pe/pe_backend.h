// The emulated backend: runs a PE32 gauge module on an x86-32 CPU emulator
// inside this 64-bit host, with the module's imports answered by the platform
// stand-in and its records at the exact 32-bit layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/backend/module_backend.h"

// Loads the PE32 module at `path` (its DllMain is called for process attach).
// Null with a message naming the file and what was wrong on failure.
std::unique_ptr<ModuleBackend> OpenPeModule(const std::string& path, std::string* error);

// The same, at `base` instead of the module's preferred base (0: preferred),
// so that its relocations are applied.
std::unique_ptr<ModuleBackend> OpenPeModuleAt(const std::string& path, uint32_t base, std::string* error);
