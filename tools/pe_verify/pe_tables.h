// The export, import and base relocation tables of a PE32 image.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/pe_verify/pe_image.h"

struct PeExport {
    std::string name;  // empty for an export by ordinal only
    uint32_t ordinal;
    uint32_t rva;
};

struct PeImport {
    std::string dll;
    std::string function;  // "#n" for an import by ordinal
};

struct PeRelocations {
    std::set<uint32_t> highlow;      // RVAs of the 32-bit address fields the loader adjusts
    std::vector<uint32_t> other;     // RVAs of entries of any other (unexpected) type
};

// Each returns false with a message when the table is present but broken.
// `library_name` receives the name the export directory gives the library.
bool ReadExports(const PeImage& image, std::vector<PeExport>& exports, std::string& library_name, std::string& error);
bool ReadImports(const PeImage& image, std::vector<PeImport>& imports, std::string& error);
bool ReadRelocations(const PeImage& image, PeRelocations& relocations, std::string& error);
