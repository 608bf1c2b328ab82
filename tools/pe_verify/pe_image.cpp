/*
 * Turns the bytes of a 32-bit Windows executable into a PeImage and then answers reads by address
 * from it. ParsePeImage has to run first: it takes over the bytes, walks the headers in file order
 * down to the section table, and stops at the first thing that does not fit. The address functions
 * build on what it established: SectionOfRva finds the section, ReadRva fetches bytes through it,
 * and the number and string readers go through ReadRva. ReadRva indexes a section's raw bytes with
 * no further test, so the sections must come from a successful parse.
 */
#include "tools/pe_verify/pe_image.h"
#include "encoding/hex_text.h"

#include <cstdio>
#include <cstring>
#include "encoding/little_endian.h"

namespace {

const uint32_t kDosHeaderSize = 64;
const uint32_t kFileHeaderSize = 20;
const uint32_t kSectionHeaderSize = 40;
const uint32_t kPe32OptionalFixedSize = 96;  // up to NumberOfRvaAndSizes
const uint16_t kMaxSections = 96;             // the format's own limit

}  // namespace

bool ReadFileU16(const PeImage& image, uint64_t offset, uint16_t& value) {
    // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids an
    // offset + 2 that could wrap itself. On failure `value` is left as it was.
    if (offset > image.bytes.size() || image.bytes.size() - offset < 2) return false;
    value = ReadLe16(&image.bytes[offset]);
    return true;
}

bool ReadFileU32(const PeImage& image, uint64_t offset, uint32_t& value) {
    if (offset > image.bytes.size() || image.bytes.size() - offset < 4) return false;
    value = ReadLe32(&image.bytes[offset]);
    return true;
}

bool ParsePeImage(std::vector<uint8_t> bytes, PeImage& image, std::string& error) {
    // After this reset, directories the file does not declare have address and size zero, whatever
    // the caller's image held before.
    image = PeImage{};
    image.bytes = std::move(bytes);
    const uint64_t file_size = image.bytes.size();
    // The size comes first so that bytes 0 and 1 exist when they are compared.
    if (file_size < kDosHeaderSize || image.bytes[0] != 'M' || image.bytes[1] != 'Z') {
        error = file_size < 2 ? "file is too short to be a PE file (" + std::to_string(file_size) + " bytes)"
                              : "not a PE file: no \"MZ\" signature at byte 0";
        if (file_size >= 2 && image.bytes[0] == 'M' && image.bytes[1] == 'Z')
            error = "truncated DOS header: " + std::to_string(file_size) + " bytes, 64 needed";
        return false;
    }
    uint32_t pe_offset = 0;
    // The result needs no check: the file has at least 64 bytes, and this value fills bytes 60 to
    // 63.
    ReadFileU32(image, 60, pe_offset);
    uint32_t signature = 0;
    if (!ReadFileU32(image, pe_offset, signature)) {
        error = "PE header offset " + HexText(pe_offset) + " lies beyond the end of the file (" +
                std::to_string(file_size) + " bytes)";
        return false;
    }
    if (signature != 0x00004550) {
        error = "not a PE file: no \"PE\\0\\0\" signature at byte " + HexText(pe_offset);
        return false;
    }
    // Offsets are 64-bit from here on, so a header offset near 4 GB cannot wrap round to the start
    // of the file.
    const uint64_t file_header = static_cast<uint64_t>(pe_offset) + 4;
    uint16_t section_count = 0, optional_size = 0;
    if (!ReadFileU16(image, file_header, image.machine) || !ReadFileU16(image, file_header + 2, section_count) ||
        !ReadFileU16(image, file_header + 16, optional_size) ||
        !ReadFileU16(image, file_header + 18, image.file_characteristics)) {
        error = "truncated COFF file header at byte " + HexText(file_header);
        return false;
    }
    const uint64_t optional = file_header + kFileHeaderSize;
    uint16_t magic = 0;
    if (optional_size < 2 || !ReadFileU16(image, optional, magic)) {
        error = "missing or truncated optional header at byte " + HexText(optional);
        return false;
    }
    // Decided before other fields are read, because PE32+ lays out the optional header differently
    // and the offsets below fit PE32 alone.
    if (magic != PE_OPTIONAL_MAGIC_PE32) {
        error = "not a PE32 file: optional header magic is " + HexText(magic) + ", PE32 has 0x10B" +
                (magic == 0x20B ? " (this is a 64-bit PE32+ file)" : "");
        return false;
    }
    uint32_t directory_count = 0;
    if (optional_size < kPe32OptionalFixedSize || !ReadFileU32(image, optional + 16, image.entry_point) ||
        !ReadFileU32(image, optional + 28, image.image_base) || !ReadFileU32(image, optional + 56, image.size_of_image) ||
        !ReadFileU32(image, optional + 60, image.size_of_headers) ||
        !ReadFileU32(image, optional + 92, directory_count)) {
        error = "truncated PE32 optional header at byte " + HexText(optional);
        return false;
    }
    // Entries past the sixteenth are ignored, which keeps the index inside `directories`. With all
    // 16 present the optional header must have at least 96 + 16 * 8 = 224 bytes.
    if (directory_count > PE_DIRECTORY_COUNT) directory_count = PE_DIRECTORY_COUNT;
    if (kPe32OptionalFixedSize + 8ull * directory_count > optional_size) {
        error = "optional header of " + std::to_string(optional_size) + " bytes cannot hold its " +
                std::to_string(directory_count) + " data directories";
        return false;
    }
    for (uint32_t i = 0; i < directory_count; ++i) {
        const uint64_t at = optional + kPe32OptionalFixedSize + 8ull * i;
        if (!ReadFileU32(image, at, image.directories[i].rva) || !ReadFileU32(image, at + 4, image.directories[i].size)) {
            error = "truncated data directory " + std::to_string(i) + " at byte " + HexText(at);
            return false;
        }
    }
    if (section_count == 0 || section_count > kMaxSections) {
        error = "implausible section count " + std::to_string(section_count) + " (1 to 96 expected)";
        return false;
    }
    // Found through the declared header size, not the end of the directories just read, so extra
    // bytes at the end of the optional header are skipped.
    const uint64_t table = optional + optional_size;
    // Covers all section headers at once: three sections need 120 bytes. The loop below depends on
    // it, as it does not check its reads.
    if (table + static_cast<uint64_t>(kSectionHeaderSize) * section_count > file_size) {
        error = "truncated section table: " + std::to_string(section_count) + " sections from byte " + HexText(table) +
                " need " + std::to_string(table + kSectionHeaderSize * section_count) + " bytes, the file has " +
                std::to_string(file_size);
        return false;
    }
    for (uint16_t i = 0; i < section_count; ++i) {
        const uint64_t at = table + static_cast<uint64_t>(kSectionHeaderSize) * i;
        PeSection section;
        const char* name = reinterpret_cast<const char*>(&image.bytes[at]);
        // A name of eight characters fills its field and has no terminator, hence the bounded
        // length.
        section.name.assign(name, strnlen(name, 8));
        ReadFileU32(image, at + 8, section.virtual_size);
        ReadFileU32(image, at + 12, section.virtual_address);
        ReadFileU32(image, at + 16, section.raw_size);
        ReadFileU32(image, at + 20, section.raw_offset);
        ReadFileU32(image, at + 36, section.characteristics);
        // A section without raw data may carry any file offset, so it is let through. For the
        // others this test is what allows ReadRva to index the bytes directly.
        if (section.raw_size != 0 &&
            static_cast<uint64_t>(section.raw_offset) + section.raw_size > file_size) {
            error = "truncated file: section " + section.name + " needs bytes " + HexText(section.raw_offset) + " to " +
                    HexText(static_cast<uint64_t>(section.raw_offset) + section.raw_size) + ", the file has " +
                    std::to_string(file_size) + " bytes";
            return false;
        }
        image.sections.push_back(section);
    }
    return true;
}

// Where sections overlap, the first in table order wins. The pointer leads into `image.sections`
// and lasts only as long as that vector is unchanged.
const PeSection* SectionOfRva(const PeImage& image, uint32_t rva) {
    for (const PeSection& section : image.sections) {
        const uint32_t span = section.virtual_size != 0 ? section.virtual_size : section.raw_size;
        // Comparing the distance from the section start avoids adding address and span, which
        // could overflow 32 bits.
        if (rva >= section.virtual_address && rva - section.virtual_address < span) return &section;
    }
    return nullptr;
}

// Looks up the section anew for each byte, so a range may cross from one section into the next. On
// failure the bytes before the bad one are already in `out`. A count of zero succeeds at any
// address.
bool ReadRva(const PeImage& image, uint32_t rva, void* out, uint32_t count) {
    uint8_t* dest = static_cast<uint8_t*>(out);
    for (uint32_t done = 0; done < count;) {
        const uint64_t at = static_cast<uint64_t>(rva) + done;
        if (at > UINT32_MAX) return false;
        const uint32_t here = static_cast<uint32_t>(at);
        const PeSection* section = SectionOfRva(image, here);
        if (section == nullptr) {
            // The headers are mapped too, from the start of the file.
            if (here >= image.size_of_headers || here >= image.bytes.size()) return false;
            dest[done++] = image.bytes[here];
            continue;
        }
        const uint32_t inside = here - section->virtual_address;
        // With 0x200 raw bytes and a virtual size of 0x1000, offset 0x1FF comes from the file and
        // offset 0x200 reads as zero.
        dest[done++] = inside < section->raw_size ? image.bytes[section->raw_offset + inside] : 0;
    }
    return true;
}

bool ReadRvaU16(const PeImage& image, uint32_t rva, uint16_t& value) {
    uint8_t b[2];
    if (!ReadRva(image, rva, b, 2)) return false;
    value = ReadLe16(b);
    return true;
}

bool ReadRvaU32(const PeImage& image, uint32_t rva, uint32_t& value) {
    uint8_t b[4];
    if (!ReadRva(image, rva, b, 4)) return false;
    value = ReadLe32(b);
    return true;
}

// Stricter than ReadRva: header addresses, zero fill and ranges that cross into another section
// all fail. With 0x200 raw bytes and a virtual size of 0x180, a range ending at offset 0x180
// passes and one ending at 0x181 does not.
bool RvaInFileData(const PeImage& image, uint32_t rva, uint32_t count) {
    const PeSection* section = SectionOfRva(image, rva);
    if (section == nullptr) return false;
    const uint64_t end = static_cast<uint64_t>(rva - section->virtual_address) + count;
    return end <= section->raw_size && end <= (section->virtual_size ? section->virtual_size : section->raw_size);
}

// The terminator counts towards `limit`: with a limit of 4, "abc" is accepted and "abcd" is not.
// On failure `text` keeps the characters read so far.
bool ReadRvaString(const PeImage& image, uint32_t rva, uint32_t limit, std::string& text) {
    text.clear();
    for (uint32_t i = 0; i < limit; ++i) {
        char c = 0;
        if (rva + static_cast<uint64_t>(i) > UINT32_MAX || !ReadRva(image, rva + i, &c, 1)) return false;
        if (c == 0) return true;
        text.push_back(c);
    }
    return false;
}

bool IsCodeSection(const PeSection& section) {
    return (section.characteristics & (PE_SECTION_CODE | PE_SECTION_EXECUTE)) != 0;
}

// Code wins over data: an executable section that also holds initialized data is not a data
// section, and neither is one marked only as uninitialized.
bool IsDataSection(const PeSection& section) {
    return !IsCodeSection(section) && (section.characteristics & PE_SECTION_INITIALIZED_DATA) != 0;
}
