// A PE32 file held in memory, with bounds-checked reads by file offset and by
// relative virtual address (RVA). Nothing here trusts the file: every offset,
// count and size is checked before it is used.
// Kept apart from the host's PE reader (host/pe) on purpose: two readers of one format check each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeSection {
    std::string name;
    uint32_t virtual_address;
    uint32_t virtual_size;
    uint32_t raw_offset;
    uint32_t raw_size;
    uint32_t characteristics;
};

struct PeDirectory {
    uint32_t rva;
    uint32_t size;
};

enum : uint32_t {
    PE_DIRECTORY_EXPORT = 0,
    PE_DIRECTORY_IMPORT = 1,
    PE_DIRECTORY_RESOURCE = 2,
    PE_DIRECTORY_RELOCATION = 5,
    PE_DIRECTORY_TLS = 9,
    PE_DIRECTORY_COUNT = 16,

    PE_MACHINE_I386 = 0x14C,
    PE_FILE_DLL = 0x2000,
    PE_OPTIONAL_MAGIC_PE32 = 0x10B,

    PE_SECTION_CODE = 0x20,
    PE_SECTION_INITIALIZED_DATA = 0x40,
    PE_SECTION_UNINITIALIZED_DATA = 0x80,
    PE_SECTION_EXECUTE = 0x20000000,
};

struct PeImage {
    std::vector<uint8_t> bytes;
    uint16_t machine = 0;
    uint16_t file_characteristics = 0;
    uint32_t image_base = 0;
    uint32_t size_of_image = 0;
    uint32_t size_of_headers = 0;
    uint32_t entry_point = 0;
    PeDirectory directories[PE_DIRECTORY_COUNT] = {};
    std::vector<PeSection> sections;
};

// Reads the headers and the section table. On failure returns false and says
// in `error` what is wrong with the file; the image is then unusable.
bool ParsePeImage(std::vector<uint8_t> bytes, PeImage& image, std::string& error);

// Little-endian reads at a file offset; false when the bytes are not there.
bool ReadFileU16(const PeImage& image, uint64_t offset, uint16_t& value);
bool ReadFileU32(const PeImage& image, uint64_t offset, uint32_t& value);

// The section that holds an RVA within its virtual size, or null.
const PeSection* SectionOfRva(const PeImage& image, uint32_t rva);

// Copies `count` bytes starting at an RVA as the loader maps them: the part of
// a section past its raw data reads as zero. False when any byte lies outside
// the headers and every section.
bool ReadRva(const PeImage& image, uint32_t rva, void* out, uint32_t count);
bool ReadRvaU16(const PeImage& image, uint32_t rva, uint16_t& value);
bool ReadRvaU32(const PeImage& image, uint32_t rva, uint32_t& value);

// True when [rva, rva + count) lies inside one section's raw data, that is,
// the loader maps it from bytes of the file.
bool RvaInFileData(const PeImage& image, uint32_t rva, uint32_t count);

// A NUL-terminated byte string at an RVA, at most `limit` bytes long.
bool ReadRvaString(const PeImage& image, uint32_t rva, uint32_t limit, std::string& text);

// Section kinds for checks of where an address points.
bool IsCodeSection(const PeSection& section);
bool IsDataSection(const PeSection& section);
