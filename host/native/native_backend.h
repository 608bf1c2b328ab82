// The native backend: a gauge module built as an ELF shared object for this
// machine, loaded with dlopen and run directly.
#pragma once

#include <memory>
#include <string>

#include "host/backend/module_backend.h"

// Loads the ELF module at `path` and finds its two exports. Null with a
// message naming the file and what was wrong on failure.
std::unique_ptr<ModuleBackend> OpenNativeModule(const std::string& path, std::string* error);
