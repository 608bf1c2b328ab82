// The exported records checked the way the panel system checks them before
// it runs a module.
#pragma once

#include <string>

#include "host/backend/module_backend.h"

// The address of the module's one GaugeHeader after checking Linkage
// (module_id 0x13, a header list ending in null) and the header (version 610).
bool CheckModuleRecords(const ModuleBackend& module, ModuleAddress* header, std::string* error);
