#include "host/pe/pe_dsound.h"

#include "host/pe/pe_module.h"

PeDirectSound::PeDirectSound() = default;
PeDirectSound::~PeDirectSound() = default;

bool DirectSoundCreateCall(PeModuleState&, const uint32_t*, uint32_t*, std::string* error) {
    *error = "DirectSoundCreate is not available yet";
    return false;
}
