// Opening a gauge module file: the backend is chosen by the file's magic
// (ELF: native, "MZ": the emulated PE32 backend), then the exported records
// are checked the way the panel system checks them.
#pragma once

#include <memory>
#include <string>

#include "host/module_backend.h"

enum class BackendChoice { kByFile, kNative, kPe };

// Null with a message naming the file and what was expected on failure.
std::unique_ptr<ModuleBackend> OpenModule(const std::string& path, BackendChoice choice, std::string* error);

// The address of the module's one GaugeHeader after checking Linkage
// (module_id 0x13, a header list ending in null) and the header (version 610).
bool CheckModuleRecords(const ModuleBackend& module, ModuleAddress* header, std::string* error);
