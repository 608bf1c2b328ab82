/*
 * Looks up a resource by type and name in a packed table of entries, each a header followed by its
 * data. FindResourceEntry walks the table from the start, has ReadResourceEntry check the sizes of
 * each entry it reaches, and compares the type field, then the name field. Among several matches
 * the language rank decides. Results point into the table, so it must outlive them.
 */
#include "platform/resource_table.h"

#include <string.h>
#include "encoding/little_endian.h"

#include "platform/resource_language.h"

namespace {


bool IsIntegerName(const char* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One name field of an entry header: 0xFFFF then a 16-bit id, or a
// NUL-terminated UTF-16 string. Advances `at`; false if it runs past `end`.
bool NameMatches(const uint8_t*& at, const uint8_t* end, const char* wanted, bool* matches) {
    if (end - at < 4) return false;
    if (ReadLe16(at) == 0xFFFF) {
        uint16_t id = ReadLe16(at + 2);
        at += 4;
        *matches = IsIntegerName(wanted) && reinterpret_cast<uintptr_t>(wanted) == id;
        return true;
    }
    bool same = !IsIntegerName(wanted);
    size_t i = 0;
    for (;; ++i, at += 2) {
        if (end - at < 2) return false;
        uint16_t unit = ReadLe16(at);
        if (unit == 0) break;
        // Once `same` is false `wanted` is no longer read, but the loop runs on to the terminator
        // so that `at` reaches the next field. Units above 0x7F are refused before the cast, which
        // would turn 0x0141 into 'A'.
        if (same && (wanted[i] == 0 || unit > 0x7F || UpperAscii(static_cast<char>(unit)) != UpperAscii(wanted[i])))
            same = false;
    }
    at += 2;
    *matches = same && wanted[i] == 0;
    return true;
}

}  // namespace

bool ReadResourceEntry(const uint8_t* table, size_t length, const uint8_t* header, ResourceEntry* entry) {
    const uint8_t* end = table + length;
    if (header < table || end - header < 8) return false;
    uint32_t data_size = ReadLe32(header);
    uint32_t header_size = ReadLe32(header + 4);
    if (header_size < 16 + 8 || header_size > static_cast<size_t>(end - header)) return false;
    // Subtracting the already checked header size avoids a sum that could wrap.
    if (data_size > static_cast<size_t>(end - header) - header_size) return false;
    entry->header = header;
    entry->data = header + header_size;
    entry->size = data_size;
    entry->language = ReadLe16(header + header_size - 10);
    return true;
}

bool FindResourceEntry(const uint8_t* table, size_t length, const char* name, const char* type,
                       ResourceEntry* found) {
    const uint8_t* end = table + length;
    const uint8_t* at = table;
    bool any = false;
    while (end - at >= 8) {
        ResourceEntry entry;
        // A malformed entry fails the whole search, even after a match, so `found` counts only
        // when the result is true.
        if (!ReadResourceEntry(table, length, at, &entry)) return false;
        const uint8_t* field = at + 8;
        const uint8_t* header_end = entry.data;
        bool type_matches = false, name_matches = false;
        if (!NameMatches(field, header_end, type, &type_matches)) return false;
        if (!NameMatches(field, header_end, name, &name_matches)) return false;
        if (type_matches && name_matches &&
            (!any || ResourceLanguageRank(entry.language) < ResourceLanguageRank(found->language))) {
            *found = entry;
            any = true;
        }
        // Data is padded to 4 bytes: a 32-byte header with 5 bytes of data gives a step of 40. If
        // the last entry lacks its padding, the walk ends and keeps its match.
        size_t step = entry.data - at + ((entry.size + 3u) & ~3u);
        if (step > static_cast<size_t>(end - at)) break;
        at += step;
    }
    return any;
}
