// Fuzz target of the PE32 reader: any bytes are parsed, and what parses is
// searched for resources and moved to another base, all within bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/pe/pe_image.h"
#include "host/pe/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    PeImage image;
    std::string error;
    if (!ParsePeImage(file, &image, &error)) return 0;
    const PeResourceKey bitmap{true, 2, ""}, background{true, 4096, ""}, wav{false, 0, "WAV"}, stop{false, 0, "STOP"};
    PeResource found;
    FindPeResource(image.memory, image.resource_rva, image.resource_size, bitmap, background, &found);
    FindPeResource(image.memory, image.resource_rva, image.resource_size, wav, stop, &found);
    RelocatePeImage(&image, 0x10000000, &error);
    return 0;
}
