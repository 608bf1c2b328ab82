// Reading a PE32 file: its headers, sections, relocations, exports and
// imports, every field checked against the file's and the image's bounds, so
// that a truncated or corrupted file gives a message instead of a crash. The
// result describes the image; loading it into memory is pe_loader's job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeSection {
    std::string name;
    uint32_t rva;              // where the section starts in the image
    uint32_t virtual_size;     // its size in memory (page-rounded when mapped)
    uint32_t raw_offset;       // its bytes in the file
    uint32_t raw_size;         // bytes taken from the file (at most virtual_size)
    uint32_t characteristics;  // IMAGE_SCN_* flags
};

enum : uint32_t {
    PE_SCN_EXECUTE = 0x20000000,
    PE_SCN_READ = 0x40000000,
    PE_SCN_WRITE = 0x80000000,
};

// One imported routine, by name or by ordinal, and the import address table
// slot the loader fills with its address.
struct PeImport {
    std::string dll;           // as the file names it, e.g. "KERNEL32.dll"
    std::string name;          // empty when imported by ordinal
    uint16_t ordinal;          // valid when name is empty
    uint32_t iat_rva;
};

struct PeExport {
    std::string name;
    uint32_t rva;
};

struct PeImage {
    uint32_t image_base;       // preferred base
    uint32_t size_of_image;
    uint32_t size_of_headers;
    uint32_t entry_rva;        // 0: no entry routine
    bool relocatable;
    std::vector<PeSection> sections;
    std::vector<uint32_t> relocations;  // RVAs of 32-bit absolute addresses
    std::vector<PeExport> exports;
    std::vector<PeImport> imports;
    uint32_t resource_rva;     // resource directory, 0 when absent
    uint32_t resource_size;
    std::vector<uint8_t> memory;  // the image laid out at its preferred base
};

// Parses `file` (the whole file's bytes) and lays the image out in `memory`
// as it stands at its preferred base: headers and sections at their RVAs, the
// rest zero. On failure returns false and puts in `error` what was wrong,
// without the file's name (the caller adds it).
bool ParsePeImage(const std::vector<uint8_t>& file, PeImage* image, std::string* error);

// Patches every relocation of `image.memory` for a load at `base` instead of
// the preferred base. False (with a message) if the image cannot move.
bool RelocatePeImage(PeImage* image, uint32_t base, std::string* error);
