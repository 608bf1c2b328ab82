// A PE32 gauge module loaded into an emulated CPU: the loaded image and what
// the stand-ins for its imports answer from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/backend/module_backend.h"
#include "host/pe/guest_cpu.h"
#include "host/pe/pe_image.h"
#include "host/pe/pe_resources.h"

class PeDirectSound;

// The state the import stand-ins work on.
struct PeModuleState {
    std::unique_ptr<GuestCpu> cpu;
    PeImage image;             // relocated for `base`; its memory holds the resources
    uint32_t base = 0;
    std::string path;
    std::string file_name;     // without folders: what GetModuleHandleA knows it by
    std::vector<void*> windows;  // native window handles, guest handle = index-based
    std::unique_ptr<PeDirectSound> sound;
    uint32_t max_sound_buffers = 0;  // what the module may make the host hold
    uint32_t max_sound_bytes = 0;
    uint32_t max_sound_devices = 0;

    PeModuleState();
    ~PeModuleState();
    // The module handle the guest sees for a native window, and back.
    uint32_t GuestWindow(void* native);
    bool NativeWindow(uint32_t guest, void** native) const;
    // A resource by guest name/type arguments (small ids or string addresses).
    bool FindResource(uint32_t name, uint32_t type, PeResource* found) const;
    bool ResourceByEntry(uint32_t entry_address, PeResource* found) const;
};

// An imported routine the host stands in for.
struct PeSystemCall {
    const char* dll;
    const char* name;
    uint32_t arg_words;
    bool (*handler)(PeModuleState& state, const uint32_t* args, uint32_t* result, std::string* error);
};

// The stand-in for `dll`!`name`, or null when the host provides none.
const PeSystemCall* FindPeSystemCall(const std::string& dll, const std::string& name);
