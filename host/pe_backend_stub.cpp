// Stands in for the emulated backend in builds that do not include it.
#include "host/pe/pe_backend.h"

std::unique_ptr<ModuleBackend> OpenPeModule(const std::string& path, std::string* error) {
    *error = path + ": PE32 modules need the emulated backend, which this build does not include";
    return nullptr;
}
