// gauge_patch: writes a purpose-broken copy of a module, to show that the
// verifier notices each kind of fault.
//   gauge_patch IN OUT [EDIT...]
// Edits, applied in order:
//   --set PLACE=VALUE         write a 32-bit value; PLACE is an export name,
//                             then "+N" to add a byte offset and "@" to follow
//                             the address stored there (Linkage+24@+44 is
//                             the GaugeHeader's default_width)
//   --rename-export OLD NEW   rename an export in place (NEW no longer than OLD)
//   --rename-import OLD NEW   rename an imported function in place (likewise)
//   --replace-utf16 OLD NEW   replace the first UTF-16 copy of an ASCII text
//                             (resource names, version strings) by one of
//                             the same length
//   --replace-hex OLD NEW     replace the first copy of a byte string, both
//                             given in hex, of one length
//   --truncate N              keep only the first N bytes
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pe_verify/pe_image.h"
#include "tools/pe_verify/pe_tables.h"
#include "encoding/little_endian.h"
#include "encoding/number_text.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "gauge_patch: %s\n", message.c_str());
    std::exit(2);
}

// File offset of an RVA that lies in a section's raw data.
uint64_t FileOffset(const PeImage& image, uint32_t rva, uint32_t count) {
    const PeSection* section = SectionOfRva(image, rva);
    if (section == nullptr || !RvaInFileData(image, rva, count))
        Fail("RVA " + std::to_string(rva) + " is not backed by the file");
    return static_cast<uint64_t>(section->raw_offset) + (rva - section->virtual_address);
}

uint32_t ParseNumber(const std::string& text) {
    long long value = 0;
    if (!ParseWholeNumber(text, &value) || value < 0 || value > 0xFFFFFFFFll)
        Fail("not a 32-bit number: \"" + text + "\"");
    return static_cast<uint32_t>(value);
}

void SetWord(PeImage& image, const std::string& edit) {
    const size_t equals = edit.find('=');
    if (equals == std::string::npos) Fail("--set needs PLACE=VALUE, got \"" + edit + "\"");
    const std::string place = edit.substr(0, equals);
    const size_t first = place.find_first_of("+@");
    const std::string name = place.substr(0, first);
    std::vector<PeExport> exports;
    std::string library, error;
    if (!ReadExports(image, exports, library, error)) Fail(error);
    uint32_t rva = 0;
    bool found = false;
    for (const PeExport& e : exports)
        if (e.name == name) rva = e.rva, found = true;
    if (!found) Fail("no export named \"" + name + "\"");
    for (size_t at = first; at != std::string::npos && at < place.size();) {
        const size_t end = place.find_first_of("+@", at + 1);
        const std::string step = place.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (step == "@") {
            uint32_t address = 0;
            if (!ReadRvaU32(image, rva, address) || address < image.image_base) Fail("no address to follow at " + place);
            rva = address - image.image_base;
        } else {
            rva += ParseNumber(step.substr(1));
        }
        at = end;
    }
    const uint32_t value = ParseNumber(edit.substr(equals + 1));
    const uint64_t offset = FileOffset(image, rva, 4);
    if (offset + 4 > image.bytes.size()) Fail("place " + place + " lies beyond the end of the (truncated) file");
    WriteLe32At(image.bytes, offset, value);
}

// Replaces the first NUL-terminated OLD inside [begin, end) of the file.
void RenameString(PeImage& image, uint64_t begin, uint64_t end, const std::string& old_name, const std::string& new_name,
                  const char* what) {
    if (new_name.size() > old_name.size()) Fail(std::string(what) + " rename must not make the name longer");
    const std::string needle = old_name + '\0';
    if (end > image.bytes.size()) end = image.bytes.size();
    for (uint64_t at = begin; at + needle.size() <= end; ++at) {
        if (std::memcmp(&image.bytes[at], needle.data(), needle.size()) != 0) continue;
        std::memset(&image.bytes[at], 0, old_name.size());
        std::memcpy(&image.bytes[at], new_name.data(), new_name.size());
        return;
    }
    Fail(std::string("no ") + what + " named \"" + old_name + "\"");
}

void RenameInDirectory(PeImage& image, uint32_t directory, const std::string& old_name, const std::string& new_name,
                       const char* what) {
    // Names live in the section that holds the directory.
    const PeSection* section = SectionOfRva(image, image.directories[directory].rva);
    if (section == nullptr) Fail(std::string("the module has no ") + what + " table");
    RenameString(image, section->raw_offset, static_cast<uint64_t>(section->raw_offset) + section->raw_size, old_name,
                 new_name, what);
}

std::vector<uint8_t> ParseHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    if (text.size() % 2 != 0) Fail("odd number of hex digits in \"" + text + "\"");
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        if (*end != 0) Fail("not hex: \"" + text + "\"");
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

void ReplaceBytes(PeImage& image, const std::vector<uint8_t>& old_bytes, const std::vector<uint8_t>& new_bytes,
                  const std::string& what) {
    if (old_bytes.size() != new_bytes.size() || old_bytes.empty()) Fail("replacing " + what + " needs two of one length");
    for (size_t at = 0; at + old_bytes.size() <= image.bytes.size(); ++at) {
        if (std::memcmp(&image.bytes[at], old_bytes.data(), old_bytes.size()) != 0) continue;
        std::memcpy(&image.bytes[at], new_bytes.data(), new_bytes.size());
        return;
    }
    Fail("no " + what + " in the file");
}

void ReplaceUtf16(PeImage& image, const std::string& old_text, const std::string& new_text) {
    if (old_text.size() != new_text.size() || old_text.empty()) Fail("--replace-utf16 needs two texts of one length");
    std::vector<uint8_t> needle;
    for (char c : old_text) needle.insert(needle.end(), {static_cast<uint8_t>(c), 0});
    for (size_t at = 0; at + needle.size() <= image.bytes.size(); ++at) {
        if (std::memcmp(&image.bytes[at], needle.data(), needle.size()) != 0) continue;
        for (size_t i = 0; i < new_text.size(); ++i) image.bytes[at + 2 * i] = static_cast<uint8_t>(new_text[i]);
        return;
    }
    Fail("no UTF-16 text \"" + old_text + "\" in the file");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gauge_patch IN OUT (--set PLACE=VALUE | --rename-export OLD NEW | "
                             "--rename-import OLD NEW | --replace-utf16 OLD NEW | --replace-hex OLD NEW | --truncate N)...\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) Fail(std::string("cannot open ") + argv[1] + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
    PeImage image;
    std::string error;
    if (!ParsePeImage(bytes, image, error)) Fail(std::string(argv[1]) + ": " + error);

    for (int i = 3; i < argc; ++i) {
        const std::string edit = argv[i];
        if (edit == "--set" && i + 1 < argc) {
            SetWord(image, argv[++i]);
        } else if (edit == "--rename-export" && i + 2 < argc) {
            RenameInDirectory(image, PE_DIRECTORY_EXPORT, argv[i + 1], argv[i + 2], "export");
            i += 2;
        } else if (edit == "--rename-import" && i + 2 < argc) {
            RenameInDirectory(image, PE_DIRECTORY_IMPORT, argv[i + 1], argv[i + 2], "import");
            i += 2;
        } else if (edit == "--replace-utf16" && i + 2 < argc) {
            ReplaceUtf16(image, argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (edit == "--replace-hex" && i + 2 < argc) {
            ReplaceBytes(image, ParseHex(argv[i + 1]), ParseHex(argv[i + 2]), std::string("bytes ") + argv[i + 1]);
            i += 2;
        } else if (edit == "--truncate" && i + 1 < argc) {
            const uint32_t size = ParseNumber(argv[++i]);
            if (size < image.bytes.size()) image.bytes.resize(size);
        } else {
            Fail("unknown or incomplete edit \"" + edit + "\"");
        }
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(image.bytes.data(), 1, image.bytes.size(), out) != image.bytes.size() ||
        std::fclose(out) != 0)
        Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
