// Opening a gauge module file: the backend is chosen by the file's magic
// (ELF: native, "MZ": the emulated PE32 backend). The gauge checks the
// exported records when it opens the module.
#pragma once

#include <memory>
#include <string>

#include "host/backend/module_backend.h"

enum class BackendChoice { kByFile, kNative, kPe };

enum class ModuleFileKind { kElf, kPe, kOther };

// The kind of module a file holds, by its first bytes. False (errno set) when
// the file cannot be opened.
bool ReadModuleFileKind(const std::string& path, ModuleFileKind* kind);

// Null with a message naming the file and what was expected on failure.
std::unique_ptr<ModuleBackend> OpenModule(const std::string& path, BackendChoice choice, std::string* error);
