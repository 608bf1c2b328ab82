/*
 * Resolves a type and a name to the bytes of a resource by walking three levels of tables, the
 * first at offset 0 of the resource directory. FindPeResource descends by type, then by name, and
 * lets PickLanguage choose a data entry from the last table. Offsets inside the directory count
 * from its start, while a data entry gives its data's address from the start of the image. The
 * offsets come from the image itself, so each read follows a bounds check.
 */
#include "host/pe/pe_resources.h"

#include <cstring>

#include "encoding/little_endian.h"
#include "platform/resource_language.h"

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

class Directory {
public:
    Directory(const std::vector<uint8_t>& memory, uint32_t rva, uint32_t size) : memory_(memory), rva_(rva), size_(size) {}

    // The sums are made in 64 bits: in 32 bits, offset 0xFFFFFFF8 plus 16 would wrap to 8 and
    // pass. At checks nothing, so a read needs this test first.
    bool Has(uint32_t offset, uint32_t bytes) const {
        return uint64_t(offset) + bytes <= size_ && uint64_t(rva_) + offset + bytes <= memory_.size();
    }
    const uint8_t* At(uint32_t offset) const { return memory_.data() + rva_ + offset; }

    // The entries of the table at `offset`; false when it does not fit.
    bool Entries(uint32_t offset, uint32_t* first, uint32_t* count) const {
        if (!Has(offset, 16)) return false;
        *count = uint32_t(ReadLe16(At(offset + 12))) + ReadLe16(At(offset + 14));
        *first = offset + 16;
        // Two 16-bit counts add up to at most 131070, so 8 bytes per entry cannot overflow 32
        // bits.
        return Has(*first, 8 * *count);
    }

    bool Matches(uint32_t entry, const PeResourceKey& key) const {
        uint32_t name = ReadLe32(At(entry));
        // The high bit marks a string name. An id is compared at full width, so 0x10005 does not
        // match id 5.
        if (!(name & 0x80000000u)) return key.is_id && name == key.id;
        if (key.is_id) return false;
        uint32_t at = name & 0x7FFFFFFFu;
        if (!Has(at, 2)) return false;
        uint32_t length = ReadLe16(At(at));
        if (length != key.name.size() || !Has(at + 2, 2 * length)) return false;
        for (uint32_t i = 0; i < length; ++i) {
            uint16_t c = ReadLe16(At(at + 2 + 2 * i));
            if (c > 0x7F || Upper(static_cast<char>(c)) != Upper(key.name[i])) return false;
        }
        return true;
    }

    // The subdirectory below the entry of `table` that matches `key`.
    bool Descend(uint32_t table, const PeResourceKey& key, uint32_t* subdirectory) const {
        uint32_t first, count;
        if (!Entries(table, &first, &count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t entry = first + 8 * i;
            uint32_t target = ReadLe32(At(entry + 4));
            // A target without the high bit is a data entry, not a table, and is passed over;
            // 0x80000018 leads to the table at offset 24.
            if (!(target & 0x80000000u) || !Matches(entry, key)) continue;
            *subdirectory = target & 0x7FFFFFFFu;
            return true;
        }
        return false;
    }

    // The data entry of the preferred language in the language table.
    bool PickLanguage(uint32_t table, uint32_t* data_entry, uint16_t* language) const {
        uint32_t first, count;
        if (!Entries(table, &first, &count) || count == 0) return false;
        uint32_t best = 0;
        // The strict comparison keeps the earliest entry when ranks tie.
        for (uint32_t i = 1; i < count; ++i)
            if (ResourceLanguageRank(Language(first + 8 * i)) < ResourceLanguageRank(Language(first + 8 * best)))
                best = i;
        uint32_t entry = first + 8 * best;
        uint32_t target = ReadLe32(At(entry + 4));
        if (target & 0x80000000u) return false;  // a fourth level does not exist
        *data_entry = target;
        *language = Language(entry);
        return true;
    }

    // A language entry's id; a named (string) entry ranks last.
    uint16_t Language(uint32_t entry) const {
        uint32_t id = ReadLe32(At(entry));
        return id > 0xFFFF ? uint16_t(0xFFFF) : static_cast<uint16_t>(id);
    }

    uint32_t rva() const { return rva_; }

private:
    const std::vector<uint8_t>& memory_;
    uint32_t rva_;
    uint32_t size_;
};

}  // namespace

bool FindPeResource(const std::vector<uint8_t>& memory, uint32_t directory_rva, uint32_t directory_size,
                    const PeResourceKey& type, const PeResourceKey& name, PeResource* found) {
    if (directory_rva == 0 || directory_size == 0) return false;
    Directory dir(memory, directory_rva, directory_size);
    uint32_t names, languages, data_entry;
    uint16_t language;
    // The order matters: each step reads the offset that the one before it filled in.
    if (!dir.Descend(0, type, &names) || !dir.Descend(names, name, &languages) ||
        !dir.PickLanguage(languages, &data_entry, &language) || !dir.Has(data_entry, 16))
        return false;
    uint32_t data_rva = ReadLe32(dir.At(data_entry));
    uint32_t size = ReadLe32(dir.At(data_entry + 4));
    // `found` stays untouched unless the data lies wholly inside the image.
    if (uint64_t(data_rva) + size > memory.size()) return false;
    *found = {dir.rva() + data_entry, data_rva, size, language};
    return true;
}
