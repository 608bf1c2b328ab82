/*
 * Turns the bytes of a 32-bit x86 DLL into a PeImage: headers are checked first, then sections are
 * validated and copied to their RVAs in a zeroed buffer. The relocation, export and import parsers
 * then read that buffer through a bounds-checked view, so they work with RVAs and not with file
 * offsets. The order matters, since each stage trusts ranges the earlier one proved. A failure at
 * any stage returns false with a message, and the PeImage may then be partly filled. Moving the
 * image to another base is a separate later step that patches the same buffer.
 */
#include "host/pe/pe_image.h"

#include <cstring>

#include "encoding/little_endian.h"
#include "encoding/hex_text.h"

namespace {

// Limits far above anything a gauge module holds; they keep a corrupted file
// from making the loader allocate or loop without end.
constexpr uint32_t kMaxImageSize = 64u << 20;
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kMaxImportDlls = 256;
constexpr uint32_t kMaxImports = 4096;
constexpr uint32_t kMaxExports = 4096;
// Counts the terminator, so the longest name accepted is 255 characters.
constexpr uint32_t kMaxNameLength = 256;
constexpr uint32_t kPage = 0x1000;

// Values of the file header's machine and flag fields and of the optional header's magic.
enum : uint16_t {
    kMachineI386 = 0x14C,
    kMagicPe32 = 0x10B,
    kMagicPe32Plus = 0x20B,
    kFileRelocsStripped = 0x0001,
    kFileExecutable = 0x0002,
    kFileDll = 0x2000,
};

// Positions in the optional header's array of data directories, used to index `dirs` in
// ParsePeImage.
enum : uint32_t {
    kDirExport = 0,
    kDirImport = 1,
    kDirResource = 2,
    kDirBaseReloc = 5,
};

// A power of two has a single bit set, so clearing the lowest one leaves zero: 0x1000 & 0x0FFF is
// 0, while 0x1800 & 0x17FF is 0x1000. Zero is refused separately, which also keeps it from
// becoming a divisor later.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Works in 64 bits so that rounding a value near 4 GiB up does not wrap to a small one. The
// alignment must not be zero.
uint64_t AlignUp(uint64_t v, uint64_t alignment) { return (v + alignment - 1) / alignment * alignment; }

// Reading the laid-out image by RVA, never past its end.
class ImageView {
public:
    explicit ImageView(const std::vector<uint8_t>& memory) : memory_(memory) {}
    // The sum is taken in 64 bits: an RVA of 0xFFFFFFFF with size 4 gives 0x100000003 and is
    // refused, where a 32-bit sum would wrap to 3 and pass.
    bool Has(uint32_t rva, uint64_t size) const { return uint64_t(rva) + size <= memory_.size(); }
    // Does no check itself; callers establish the range with Has first.
    const uint8_t* At(uint32_t rva) const { return memory_.data() + rva; }
    // Copies a zero-terminated string. False when the image ends, or the length limit is reached,
    // before a terminator is seen; `out` then holds the part read so far.
    bool String(uint32_t rva, std::string* out) const {
        out->clear();
        for (uint64_t i = rva; i < memory_.size() && out->size() < kMaxNameLength; ++i) {
            if (memory_[i] == 0) return true;
            out->push_back(static_cast<char>(memory_[i]));
        }
        return false;
    }

private:
    // A reference, so the vector must outlive the view and must not be resized while pointers from
    // At are in use.
    const std::vector<uint8_t>& memory_;
};

struct Directory {
    uint32_t rva = 0;
    uint32_t size = 0;
};

// Returns false so that a check can report and leave in one statement.
bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// Reads `count` section headers of 40 bytes each from file offset `table`; the caller has already
// checked that they all lie within the file. Sections must come in rising address order without
// overlap, which lets one running end address stand for everything before.
bool ParseSections(const std::vector<uint8_t>& file, uint32_t table, uint32_t count, uint32_t section_alignment,
                   PeImage* image, std::string* error) {
    // The first section may not start inside the headers: with headers of 0x400 bytes and an
    // alignment of 0x1000, the lowest start allowed is 0x1000.
    uint64_t end_of_previous = AlignUp(image->size_of_headers, section_alignment);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* h = file.data() + table + 40 * i;
        PeSection s;
        // The name field is 8 bytes and has no terminator when all 8 are used, hence the bounded
        // length.
        s.name.assign(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 8));
        uint32_t virtual_size = ReadLe32(h + 8);
        s.rva = ReadLe32(h + 12);
        uint32_t raw_size = ReadLe32(h + 16);
        s.raw_offset = ReadLe32(h + 20);
        s.characteristics = ReadLe32(h + 36);
        // A virtual size of zero means the raw size stands for it. This must be settled before the
        // next line, which cuts the raw size to it.
        s.virtual_size = virtual_size ? virtual_size : raw_size;
        // File data is padded to the file alignment and can be longer than the section: a virtual
        // size of 0x1234 with 0x1400 raw bytes copies 0x1234. A raw offset of zero marks a section
        // without file data, which stays zero-filled.
        s.raw_size = s.raw_offset == 0 ? 0 : (raw_size < s.virtual_size ? raw_size : s.virtual_size);
        std::string what = "section " + std::to_string(i) + " (\"" + s.name + "\")";
        if (s.virtual_size == 0) return Fail(error, what + " is empty");
        if (s.rva % section_alignment != 0)
            return Fail(error, what + " starts at " + HexText(s.rva) + ", not on the section alignment " +
                                   HexText(section_alignment));
        if (s.rva < end_of_previous)
            return Fail(error, what + " at " + HexText(s.rva) + " overlaps the headers or the section before it");
        uint64_t end = uint64_t(s.rva) + s.virtual_size;
        // Together with the clipped raw size, this keeps the later copy of the section inside the
        // image buffer.
        if (end > image->size_of_image)
            return Fail(error, what + " ends at " + HexText(end) + ", past the image size " + HexText(image->size_of_image));
        if (uint64_t(s.raw_offset) + s.raw_size > file.size())
            return Fail(error, what + " needs file bytes up to " + HexText(uint64_t(s.raw_offset) + s.raw_size) +
                                   " but the file has only " + HexText(file.size()) + " (truncated?)");
        end_of_previous = AlignUp(end, section_alignment);
        image->sections.push_back(s);
    }
    return true;
}

// Walks the relocation blocks, each a page RVA and a block size followed by 2-byte entries, and
// collects the RVAs to patch. An absent directory is no error: the list just stays empty.
bool ParseRelocations(const ImageView& view, Directory dir, PeImage* image, std::string* error) {
    if (dir.size == 0) return true;
    if (!view.Has(dir.rva, dir.size)) return Fail(error, "the relocation directory lies outside the image");
    uint32_t at = dir.rva;
    const uint32_t end = dir.rva + dir.size;
    // Written as a subtraction so that it cannot overflow; `at` never passes `end`, because a
    // block larger than what is left is refused. A tail shorter than a block header is ignored.
    while (end - at >= 8) {
        uint32_t page = ReadLe32(view.At(at));
        uint32_t block_size = ReadLe32(view.At(at + 4));
        // The minimum of 8 also guarantees progress, since a block size of zero would keep the
        // loop at the same place.
        if (block_size < 8 || block_size % 2 != 0 || block_size > end - at)
            return Fail(error, "relocation block at " + HexText(at) + " has a bad size " + HexText(block_size));
        for (uint32_t e = at + 8; e < at + block_size; e += 2) {
            // The top 4 bits are the type and the low 12 the offset in the page: entry 0x3010 in
            // page 0x2000 is type 3 at 0x2010.
            uint16_t entry = ReadLe16(view.At(e));
            uint32_t type = entry >> 12;
            uint32_t target = page + (entry & 0xFFF);
            if (type == 0) continue;  // padding
            if (type != 3)
                return Fail(error, "relocation type " + std::to_string(type) + " at " + HexText(target) +
                                       " is not a 32-bit absolute address");
            // A target below its page means the addition wrapped. All 4 bytes must be inside,
            // because RelocatePeImage patches them without checking again.
            if (target < page || !view.Has(target, 4))
                return Fail(error, "relocation at " + HexText(target) + " lies outside the image");
            image->relocations.push_back(target);
        }
        at += block_size;
    }
    return true;
}

// Collects the exports that have names; a routine reachable by ordinal alone is not recorded.
bool ParseExports(const ImageView& view, Directory dir, PeImage* image, std::string* error) {
    if (dir.size == 0) return true;
    if (dir.size < 40 || !view.Has(dir.rva, dir.size)) return Fail(error, "the export directory lies outside the image");
    const uint8_t* d = view.At(dir.rva);
    uint32_t function_count = ReadLe32(d + 20), name_count = ReadLe32(d + 24);
    uint32_t functions = ReadLe32(d + 28), names = ReadLe32(d + 32), ordinals = ReadLe32(d + 36);
    if (function_count > kMaxExports || name_count > kMaxExports)
        return Fail(error, "the export directory claims " + std::to_string(name_count) + " names and " +
                               std::to_string(function_count) + " routines");
    // The counts were limited just above, and these checks cover whole tables, so the loop below
    // can index them freely.
    if (!view.Has(functions, 4ull * function_count) || !view.Has(names, 4ull * name_count) ||
        !view.Has(ordinals, 2ull * name_count))
        return Fail(error, "the export tables lie outside the image");
    for (uint32_t i = 0; i < name_count; ++i) {
        PeExport e;
        if (!view.String(ReadLe32(view.At(names + 4 * i)), &e.name))
            return Fail(error, "export name " + std::to_string(i) + " is not a string inside the image");
        // This table holds indexes into the routine table, running parallel to the names: name i
        // belongs to routine ordinals[i], not to routine i.
        uint16_t index = ReadLe16(view.At(ordinals + 2 * i));
        if (index >= function_count)
            return Fail(error, "export \"" + e.name + "\" names routine " + std::to_string(index) + " of " +
                                   std::to_string(function_count));
        e.rva = ReadLe32(view.At(functions + 4 * index));
        // An address inside the export directory itself is not code but the text naming a routine
        // in another library.
        if (e.rva >= dir.rva && e.rva < dir.rva + dir.size)
            return Fail(error, "export \"" + e.name + "\" is forwarded to another library, which is not supported");
        if (!view.Has(e.rva, 1)) return Fail(error, "export \"" + e.name + "\" points outside the image");
        image->exports.push_back(e);
    }
    return true;
}

// Reads one 20-byte descriptor per library until the terminating one, and for each library a list
// of 4-byte thunks ending in zero. Both loops have no end of their own, so the bounds checks and
// the count limits stop them on a list without terminator.
bool ParseImports(const ImageView& view, Directory dir, PeImage* image, std::string* error) {
    if (dir.size == 0) return true;
    if (!view.Has(dir.rva, 20)) return Fail(error, "the import directory lies outside the image");
    for (uint32_t n = 0;; ++n) {
        uint32_t at = dir.rva + 20 * n;
        if (!view.Has(at, 20)) return Fail(error, "the import directory runs past the end of the image");
        const uint8_t* d = view.At(at);
        uint32_t lookup = ReadLe32(d), name_rva = ReadLe32(d + 12), iat = ReadLe32(d + 16);
        if (name_rva == 0 && iat == 0) return true;
        if (n >= kMaxImportDlls) return Fail(error, "the import directory names too many libraries");
        std::string dll;
        if (!view.String(name_rva, &dll)) return Fail(error, "import library " + std::to_string(n) + " has no name");
        // Some linkers leave out the separate lookup table; the address table then holds the same
        // thunks until the loader overwrites it.
        if (lookup == 0) lookup = iat;
        for (uint32_t i = 0;; ++i) {
            if (!view.Has(lookup + 4ull * i, 4) || !view.Has(iat + 4ull * i, 4))
                return Fail(error, "the imports from " + dll + " run past the end of the image");
            uint32_t thunk = ReadLe32(view.At(lookup + 4 * i));
            if (thunk == 0) break;
            if (image->imports.size() >= kMaxImports) return Fail(error, "the module imports too many routines");
            // The slot is recorded by its place in the address table even when the thunk was read
            // from the lookup table, as that is where the module fetches the routine's address.
            PeImport import{dll, "", 0, iat + 4 * i};
            // The high bit marks an import by ordinal, kept in the low 16 bits: 0x80000011 is
            // ordinal 17. Otherwise the thunk is the RVA of a 2-byte hint followed by the name,
            // hence the + 2.
            if (thunk & 0x80000000u) {
                import.ordinal = static_cast<uint16_t>(thunk);
            } else if (!view.Has(thunk, 2) || !view.String(thunk + 2, &import.name)) {
                return Fail(error, "import " + std::to_string(i) + " from " + dll + " has no name inside the image");
            }
            image->imports.push_back(import);
        }
    }
}

}  // namespace

bool ParsePeImage(const std::vector<uint8_t>& file, PeImage* image, std::string* error) {
    *image = PeImage{};
    // 64 bytes is the whole DOS header, so the field at 0x3C can be read.
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z')
        return Fail(error, "not a Windows module (no \"MZ\" header)");
    uint32_t pe = ReadLe32(&file[0x3C]);
    // 24 bytes are the 4-byte signature and the 20-byte file header after it.
    if (uint64_t(pe) + 24 > file.size() || memcmp(&file[pe], "PE\0\0", 4) != 0)
        return Fail(error, "no PE header where the DOS header points (" + HexText(pe) + ")");
    const uint8_t* fh = &file[pe + 4];
    uint16_t machine = ReadLe16(fh), section_count = ReadLe16(fh + 2), optional_size = ReadLe16(fh + 16), flags = ReadLe16(fh + 18);
    if (machine != kMachineI386)
        return Fail(error, "built for machine " + HexText(machine) + ", not 32-bit x86 (0x14C)");
    if (!(flags & kFileDll) || !(flags & kFileExecutable)) return Fail(error, "not a DLL (file flags " + HexText(flags) + ")");
    uint32_t optional = pe + 24;
    // The fixed fields of a PE32 optional header take 96 bytes, the last being the directory count
    // at 92; the directories follow.
    if (optional_size < 96 || uint64_t(optional) + optional_size > file.size())
        return Fail(error, "the optional header (" + std::to_string(optional_size) + " bytes) is cut short");
    const uint8_t* oh = &file[optional];
    uint16_t magic = ReadLe16(oh);
    if (magic == kMagicPe32Plus) return Fail(error, "a 64-bit (PE32+) module; gauge modules are 32-bit");
    if (magic != kMagicPe32) return Fail(error, "unknown optional header magic " + HexText(magic));

    image->entry_rva = ReadLe32(oh + 16);
    image->image_base = ReadLe32(oh + 28);
    uint32_t section_alignment = ReadLe32(oh + 32), file_alignment = ReadLe32(oh + 36);
    image->size_of_image = ReadLe32(oh + 56);
    image->size_of_headers = ReadLe32(oh + 60);
    uint32_t directory_count = ReadLe32(oh + 92);
    image->relocatable = !(flags & kFileRelocsStripped);

    if (!IsPowerOfTwo(section_alignment) || section_alignment < kPage)
        return Fail(error, "section alignment " + HexText(section_alignment) + " is not a power of two of at least a page");
    if (!IsPowerOfTwo(file_alignment)) return Fail(error, "file alignment " + HexText(file_alignment) + " is not a power of two");
    if (image->image_base % 0x10000 != 0 || image->image_base == 0)
        return Fail(error, "preferred base " + HexText(image->image_base) + " is not a multiple of 64 KiB");
    if (image->size_of_image == 0 || image->size_of_image > kMaxImageSize)
        return Fail(error, "image size " + HexText(image->size_of_image) + " is out of range");
    // Rounded after the limit check, which it cannot break as the limit is itself a multiple of
    // the page: 0x5200 becomes 0x6000.
    image->size_of_image = static_cast<uint32_t>(AlignUp(image->size_of_image, kPage));
    if (uint64_t(image->image_base) + image->size_of_image > 0x80000000ull)
        return Fail(error, "the image does not fit below 2 GiB at its preferred base " + HexText(image->image_base));
    // All 16 directories need 96 + 8 * 16 = 224 bytes. The limit of 16 also protects the `dirs`
    // array below.
    if (directory_count > 16 || 96 + 8 * directory_count > optional_size)
        return Fail(error, "the optional header claims " + std::to_string(directory_count) + " data directories");
    // The section table starts after the optional header's declared size, not after the fields
    // read here.
    uint32_t table = optional + optional_size;
    if (section_count == 0 || section_count > kMaxSections)
        return Fail(error, std::to_string(section_count) + " sections");
    if (uint64_t(table) + 40ull * section_count > file.size()) return Fail(error, "the section table is cut short (truncated?)");
    // The headers must cover the section table, and must fit both the file they are copied from
    // and the image they are copied to.
    if (image->size_of_headers < table + 40u * section_count || image->size_of_headers > file.size() ||
        image->size_of_headers > image->size_of_image)
        return Fail(error, "header size " + HexText(image->size_of_headers) + " does not match the headers");
    if (image->entry_rva != 0 && image->entry_rva >= image->size_of_image)
        return Fail(error, "entry point " + HexText(image->entry_rva) + " lies outside the image");

    if (!ParseSections(file, table, section_count, section_alignment, image, error)) return false;
    // Zeroing everything first gives gaps and the part of a section beyond its file bytes their
    // required content.
    image->memory.assign(image->size_of_image, 0);
    memcpy(image->memory.data(), file.data(), image->size_of_headers);
    for (const PeSection& s : image->sections)
        if (s.raw_size) memcpy(image->memory.data() + s.rva, file.data() + s.raw_offset, s.raw_size);

    // Entries beyond `directory_count` keep size zero, which the parsers below take as absent.
    Directory dirs[16];
    for (uint32_t i = 0; i < directory_count; ++i) {
        dirs[i].rva = ReadLe32(oh + 96 + 8 * i);
        dirs[i].size = ReadLe32(oh + 100 + 8 * i);
        if (dirs[i].size && uint64_t(dirs[i].rva) + dirs[i].size > image->size_of_image)
            return Fail(error, "data directory " + std::to_string(i) + " lies outside the image");
    }
    ImageView view(image->memory);
    if (!ParseRelocations(view, dirs[kDirBaseReloc], image, error)) return false;
    if (!ParseExports(view, dirs[kDirExport], image, error)) return false;
    if (!ParseImports(view, dirs[kDirImport], image, error)) return false;
    image->resource_rva = dirs[kDirResource].size ? dirs[kDirResource].rva : 0;
    image->resource_size = dirs[kDirResource].size;
    return true;
}

// Adds the distance between the two bases to every recorded address. `image_base` keeps the
// preferred base, so call this once per image: a second call would add the distance again.
bool RelocatePeImage(PeImage* image, uint32_t base, std::string* error) {
    if (base == image->image_base) return true;
    if (!image->relocatable) return Fail(error, "the module cannot move from its preferred base (relocations stripped)");
    // Moving down relies on unsigned wrap-around: from 0x10000000 to 0x00400000 the delta is
    // 0xF0400000, and 0x10001234 becomes 0x00401234.
    uint32_t delta = base - image->image_base;
    for (uint32_t rva : image->relocations) {
        uint8_t* at = image->memory.data() + rva;
        uint32_t value = ReadLe32(at) + delta;
        memcpy(at, &value, 4);
    }
    return true;
}
