// Finding a resource in a PE image's resource directory (type, then name,
// then language), as FindResourceA does for a loaded module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A resource type or name: a small integer id or a string (compared without
// regard to ASCII case, as Windows does).
struct PeResourceKey {
    bool is_id;
    uint16_t id;
    std::string name;
};

struct PeResource {
    uint32_t entry_rva;  // the directory's data entry: serves as the HRSRC
    uint32_t data_rva;
    uint32_t size;
    uint16_t language;
};

// Looks `type`/`name` up in the directory at `directory_rva` of the laid-out
// image. Of several languages the neutral one is taken, else US English, else
// the first. False when absent or when the directory is malformed; never
// reads outside `memory`.
bool FindPeResource(const std::vector<uint8_t>& memory, uint32_t directory_rva, uint32_t directory_size,
                    const PeResourceKey& type, const PeResourceKey& name, PeResource* found);
