// Reaching a WAV sound among a module's own resources.
#include "sound/wav_reader.h"

int FindWavResource(HMODULE module, const char* name, const void** format, const uint8_t** data, uint32_t* size) {
    HRSRC resource = FindResourceA(module, name, "WAV");
    if (resource == nullptr) return 0;
    HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == nullptr) return 0;
    const uint8_t* image = static_cast<const uint8_t*>(LockResource(loaded));
    if (image == nullptr) return 0;
    // The platform knows the resource's real size: the walk never leaves it,
    // whatever the image's own sizes claim.
    const uint32_t length = SizeofResource(module, resource);
    return ParseWaveBounded(image, length, format, data, size) == 1 ? 1 : 0;
}
