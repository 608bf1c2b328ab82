/*
 * Turns the export, import and base relocation directories of a parsed PE32 image into plain lists
 * that can be compared with expectations. ReadExports, ReadImports and ReadRelocations do not
 * depend on one another: each empties its output, takes its directory from the image and walks the
 * raw tables through the ReadRva helpers. An absent table gives true with empty output; a broken
 * one gives false with a message in error. Entries gathered before a failure stay in the output,
 * so it is complete only after a true result.
 */
#include "tools/pe_verify/pe_tables.h"
#include "encoding/hex_text.h"

#include <cstdio>

namespace {

// Far above anything a gauge module holds; stops a hostile count from
// running the reader for hours.
const uint32_t kMaxEntries = 65536;
const uint32_t kMaxNameLength = 512;

}  // namespace

bool ReadExports(const PeImage& image, std::vector<PeExport>& exports, std::string& library_name, std::string& error) {
    exports.clear();
    library_name.clear();
    const PeDirectory dir = image.directories[PE_DIRECTORY_EXPORT];
    if (dir.rva == 0 && dir.size == 0) return true;
    uint32_t library = 0, base = 0, function_count = 0, name_count = 0, functions = 0, names = 0, ordinals = 0;
    if (!ReadRvaU32(image, dir.rva + 12, library) || !ReadRvaU32(image, dir.rva + 16, base) || !ReadRvaU32(image, dir.rva + 20, function_count) ||
        !ReadRvaU32(image, dir.rva + 24, name_count) || !ReadRvaU32(image, dir.rva + 28, functions) ||
        !ReadRvaU32(image, dir.rva + 32, names) || !ReadRvaU32(image, dir.rva + 36, ordinals)) {
        error = "export directory at RVA " + HexText(dir.rva) + " lies outside the file";
        return false;
    }
    if (!ReadRvaString(image, library, kMaxNameLength, library_name)) {
        error = "library name of the export directory cannot be read";
        return false;
    }
    // Checked before name_of is sized, so a count taken from the file cannot demand a huge
    // allocation.
    if (function_count > kMaxEntries || name_count > kMaxEntries) {
        error = "export directory claims " + std::to_string(function_count) + " functions and " +
                std::to_string(name_count) + " names";
        return false;
    }
    std::vector<std::string> name_of(function_count);
    for (uint32_t i = 0; i < name_count; ++i) {
        uint32_t name_rva = 0;
        uint16_t index = 0;
        std::string name;
        if (!ReadRvaU32(image, names + 4 * i, name_rva) || !ReadRvaU16(image, ordinals + 2 * i, index) ||
            !ReadRvaString(image, name_rva, kMaxNameLength, name)) {
            error = "export name " + std::to_string(i) + " cannot be read";
            return false;
        }
        // The index comes from the file and must be inside name_of before it is used as a
        // subscript below.
        if (index >= function_count) {
            error = "export \"" + name + "\" names function " + std::to_string(index) + " of " +
                    std::to_string(function_count);
            return false;
        }
        // The ordinal table holds an index into the address table, without the base added. With
        // base 1, an entry of 2 names address slot 2, which is exported as ordinal 3. When two
        // names give the same index, the later one replaces the earlier.
        name_of[index] = name;
    }
    for (uint32_t i = 0; i < function_count; ++i) {
        uint32_t rva = 0;
        if (!ReadRvaU32(image, functions + 4 * i, rva)) {
            error = "export address " + std::to_string(i) + " cannot be read";
            return false;
        }
        // Skipped slots still use up their number, so the ordinals after a gap stay right. A slot
        // with a name but a zero address is kept.
        if (rva == 0 && name_of[i].empty()) continue;  // an unused slot
        exports.push_back({name_of[i], base + i, rva});
    }
    return true;
}

bool ReadImports(const PeImage& image, std::vector<PeImport>& imports, std::string& error) {
    imports.clear();
    const PeDirectory dir = image.directories[PE_DIRECTORY_IMPORT];
    if (dir.rva == 0 && dir.size == 0) return true;
    for (uint32_t d = 0;; ++d) {
        // The descriptor array has no stored count and ends at a zero descriptor, so this bound is
        // what ends the walk when the terminator is missing.
        if (d >= kMaxEntries) {
            error = "import directory has no end";
            return false;
        }
        const uint32_t at = dir.rva + 20 * d;
        uint32_t lookup = 0, name_rva = 0, thunks = 0;
        if (!ReadRvaU32(image, at, lookup) || !ReadRvaU32(image, at + 12, name_rva) ||
            !ReadRvaU32(image, at + 16, thunks)) {
            error = "import descriptor " + std::to_string(d) + " lies outside the file";
            return false;
        }
        if (lookup == 0 && name_rva == 0 && thunks == 0) return true;
        std::string dll;
        if (!ReadRvaString(image, name_rva, kMaxNameLength, dll)) {
            error = "name of imported library " + std::to_string(d) + " cannot be read";
            return false;
        }
        // Both fields can lead to the list of imported functions. The lookup table is preferred,
        // and the thunk table serves when a module has none.
        const uint32_t list = lookup != 0 ? lookup : thunks;
        for (uint32_t t = 0;; ++t) {
            uint32_t entry = 0;
            if (t >= kMaxEntries || !ReadRvaU32(image, list + 4 * t, entry)) {
                error = "import list of " + dll + " cannot be read or has no end";
                return false;
            }
            if (entry == 0) break;
            // This limit covers all libraries together; the one on t covers a single list, which
            // alone would still let many descriptors add up.
            if (imports.size() >= kMaxEntries) {
                error = "import table lists more than " + std::to_string(kMaxEntries) + " functions";
                return false;
            }
            std::string function;
            // The top bit marks an import by ordinal, held in the low 16 bits: 0x80000011 becomes
            // "#17". Otherwise the entry is the RVA of a 2-byte hint followed by the name, hence
            // the + 2.
            if (entry & 0x80000000u) {
                function = "#" + std::to_string(entry & 0xFFFF);
            } else if (!ReadRvaString(image, entry + 2, kMaxNameLength, function)) {
                error = "imported name " + std::to_string(t) + " of " + dll + " cannot be read";
                return false;
            }
            imports.push_back({dll, function});
        }
    }
}

bool ReadRelocations(const PeImage& image, PeRelocations& relocations, std::string& error) {
    relocations = PeRelocations{};
    const PeDirectory dir = image.directories[PE_DIRECTORY_RELOCATION];
    uint64_t offset = 0;
    // An absent directory has size 0 and skips the loop. The offset is 64-bit so that adding a
    // block size from the file cannot wrap past the check against dir.size.
    while (offset + 8 <= dir.size) {
        uint32_t page = 0, block_size = 0;
        if (!ReadRvaU32(image, static_cast<uint32_t>(dir.rva + offset), page) ||
            !ReadRvaU32(image, static_cast<uint32_t>(dir.rva + offset + 4), block_size)) {
            error = "base relocation block at RVA " + HexText(static_cast<uint32_t>(dir.rva + offset)) +
                    " lies outside the file";
            return false;
        }
        // The size counts the 8-byte header plus 2 bytes per entry. A block size of 0 would leave
        // offset where it is and repeat the same block forever.
        if (block_size < 8 || block_size % 2 != 0 || offset + block_size > dir.size) {
            error = "base relocation block at RVA " + HexText(static_cast<uint32_t>(dir.rva + offset)) +
                    " has an impossible size " + std::to_string(block_size);
            return false;
        }
        for (uint32_t e = 8; e < block_size; e += 2) {
            uint16_t entry = 0;
            if (!ReadRvaU16(image, static_cast<uint32_t>(dir.rva + offset + e), entry)) {
                error = "base relocation entry cannot be read";
                return false;
            }
            const uint32_t type = entry >> 12;
            // The top 4 bits are the type and the low 12 an offset in the page: with page 0x5000,
            // entry 0x3018 is type 3 at RVA 0x5018. Type 0 is padding and is dropped.
            const uint32_t rva = page + (entry & 0xFFF);
            if (type == 3) relocations.highlow.insert(rva);
            else if (type != 0) relocations.other.push_back(rva);
        }
        offset += block_size;
    }
    return true;
}
