/*
 * Flattens the resource tree of an image into a list and decodes the nested entries of a version
 * block. ReadResources walks the tree with three nested loops, one per level, so a table that
 * points back at itself cannot make it run without end; the helpers share one ResourceWalk and
 * write their messages into the caller's error string. ParseVersionBlock works separately, on a
 * byte vector the caller supplies: ReadVersionNode decodes one entry within the limits of its
 * parent, and the loops step from sibling to sibling. Both stop at the first error and leave what
 * was gathered up to then in the output.
 */
#include "tools/pe_verify/pe_resources.h"

#include <cstdio>
#include "encoding/little_endian.h"

namespace {

const uint32_t kMaxDirectoryEntries = 4096;
// Tables may share subtables; this bounds the walk of a tree built to explode.
const uint32_t kMaxResources = 65536;

// Lives for one ReadResources call: `image` and `error` are references to the caller's objects.
struct ResourceWalk {
    const PeImage& image;
    uint32_t base;  // RVA of the root directory; tree offsets count from here
    uint32_t size;
    std::string& error;
};

// The top bit of `raw` chooses the form: clear means a number, set means the offset of a counted
// UTF-16 string. Keys are reused between entries and only the matching field is set, so look at
// `is_text` before reading `id` or `text`.
bool ReadKey(ResourceWalk& walk, uint32_t raw, ResourceKey& key) {
    if ((raw & 0x80000000u) == 0) {
        key.is_text = false;
        key.id = raw;
        return true;
    }
    const uint32_t offset = raw & 0x7FFFFFFFu;
    uint16_t length = 0;
    // The length has to be read before the whole string can be checked: a name of 3 units at
    // offset 100 takes 2 + 6 bytes and must end by offset 108.
    if (offset >= walk.size || !ReadRvaU16(walk.image, walk.base + offset, length) ||
        offset + 2ull + 2ull * length > walk.size) {
        walk.error = "resource name at offset " + std::to_string(offset) + " lies outside the resource directory";
        return false;
    }
    key.is_text = true;
    key.text.clear();
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t unit = 0;
        ReadRvaU16(walk.image, walk.base + offset + 2 + 2 * i, unit);
        // Units outside ASCII become '?', so different names can end up with the same text.
        key.text.push_back(unit < 128 ? static_cast<char>(unit) : '?');
    }
    return true;
}

// Reads the entries of one directory table: (raw name, raw offset) pairs.
bool ReadTable(ResourceWalk& walk, uint32_t offset, std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    uint16_t named = 0, numbered = 0;
    // A table starts with 16 bytes, the last four being the counts of named and numbered entries.
    if (offset > walk.size || walk.size - offset < 16 || !ReadRvaU16(walk.image, walk.base + offset + 12, named) ||
        !ReadRvaU16(walk.image, walk.base + offset + 14, numbered)) {
        walk.error = "resource directory table at offset " + std::to_string(offset) + " lies outside the resource data";
        return false;
    }
    const uint32_t count = static_cast<uint32_t>(named) + numbered;
    // Three entries need 16 + 3 * 8 = 40 bytes. The sum is 64-bit, so a large offset cannot wrap
    // past the test.
    if (count > kMaxDirectoryEntries || offset + 16ull + 8ull * count > walk.size) {
        walk.error = "resource directory table at offset " + std::to_string(offset) + " claims " +
                     std::to_string(count) + " entries that do not fit";
        return false;
    }
    entries.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t raw_name = 0, raw_offset = 0;
        ReadRvaU32(walk.image, walk.base + offset + 16 + 8 * i, raw_name);
        ReadRvaU32(walk.image, walk.base + offset + 20 + 8 * i, raw_offset);
        entries.push_back({raw_name, raw_offset});
    }
    return true;
}

// The tree has exactly three levels: type, name, language.
bool Subdirectory(ResourceWalk& walk, uint32_t raw_offset, uint32_t& offset, const char* level) {
    // A set top bit marks a directory. The offset is only unpacked here; ReadTable checks that it
    // lies inside the resource data.
    if ((raw_offset & 0x80000000u) == 0) {
        walk.error = std::string("resource ") + level + " entry leads to data instead of a directory";
        return false;
    }
    offset = raw_offset & 0x7FFFFFFFu;
    return true;
}

// One node of a version block: length, value length, type, key, value, children.
struct VersionNode {
    std::string key;
    // Positions in a node count from the start of the whole block, not from the node.
    size_t value_at = 0;
    size_t value_bytes = 0;
    uint16_t type = 0;
    // Rounded up to a multiple of four, so it can lie past `end`; the loops over children then do
    // not run.
    size_t children_at = 0;
    // First byte after the entry, without the padding before the next sibling.
    size_t end = 0;
};

// `limit` is the end of the parent, so a child cannot reach outside it. Alignment is counted from
// the start of the block.
bool ReadVersionNode(const std::vector<uint8_t>& d, size_t at, size_t limit, VersionNode& node, std::string& error) {
    if (at + 6 > limit) {
        error = "version block entry at byte " + std::to_string(at) + " is truncated";
        return false;
    }
    const uint16_t length = ReadLe16At(d, at), value_length = ReadLe16At(d, at + 2);
    node.type = ReadLe16At(d, at + 4);
    // The minimum of 6 also guarantees progress: each entry ends after it starts, so the sibling
    // loops cannot stand still.
    if (length < 6 || at + length > limit) {
        error = "version block entry at byte " + std::to_string(at) + " has length " + std::to_string(length) +
                " beyond its parent";
        return false;
    }
    node.end = at + length;
    size_t p = at + 6;
    node.key.clear();
    for (;; p += 2) {
        if (p + 2 > node.end) {
            error = "version block key at byte " + std::to_string(at) + " is not terminated";
            return false;
        }
        const uint16_t unit = ReadLe16At(d, p);
        if (unit == 0) break;
        node.key.push_back(unit < 128 ? static_cast<char>(unit) : '?');
    }
    // Skips the terminator and rounds up to four. For VS_VERSION_INFO at 0, the 15 units end at
    // 36, the terminator at 38, and the value starts at 40; with 52 value bytes the children start
    // at 92.
    p = (p + 2 + 3) & ~static_cast<size_t>(3);
    node.value_at = p;
    node.value_bytes = node.type == 1 ? 2u * value_length : value_length;  // text values count UTF-16 units
    if (node.value_at + node.value_bytes > node.end) {
        // A short text value at the very end of an entry is allowed to lose its padding.
        if (node.value_at > node.end) node.value_at = node.end;
        // Once the start has been moved back to the end, only an empty value fits: an entry ending
        // at 38 whose value would start at 40 passes with a value length of zero and fails with
        // any other.
        if (node.value_at + node.value_bytes > node.end) {
            error = "version block value of \"" + node.key + "\" runs past its entry";
            return false;
        }
    }
    node.children_at = (node.value_at + node.value_bytes + 3) & ~static_cast<size_t>(3);
    return true;
}

// Ends at the first zero unit or at the declared length, whichever comes first, so a value is
// accepted with or without its terminator.
std::string TextValue(const std::vector<uint8_t>& d, const VersionNode& node) {
    std::string text;
    for (size_t p = node.value_at; p + 2 <= node.value_at + node.value_bytes; p += 2) {
        const uint16_t unit = ReadLe16At(d, p);
        if (unit == 0) break;
        text.push_back(unit < 128 ? static_cast<char>(unit) : '?');
    }
    return text;
}

}  // namespace

std::string DescribeKey(const ResourceKey& key) {
    return key.is_text ? "\"" + key.text + "\"" : std::to_string(key.id);
}

bool ReadResources(const PeImage& image, std::vector<PeResource>& resources, std::string& error) {
    resources.clear();
    const PeDirectory dir = image.directories[PE_DIRECTORY_RESOURCE];
    // An image without a resource directory is valid and gives an empty list.
    if (dir.rva == 0 && dir.size == 0) return true;
    ResourceWalk walk{image, dir.rva, dir.size, error};
    // One vector per level: ReadTable refills `names` and `languages` while the loops outside are
    // still going through theirs.
    std::vector<std::pair<uint32_t, uint32_t>> types, names, languages;
    if (!ReadTable(walk, 0, types)) return false;
    for (const auto& type_entry : types) {
        PeResource resource{};
        uint32_t names_at = 0;
        if (!ReadKey(walk, type_entry.first, resource.type) || !Subdirectory(walk, type_entry.second, names_at, "type") ||
            !ReadTable(walk, names_at, names))
            return false;
        for (const auto& name_entry : names) {
            uint32_t languages_at = 0;
            if (!ReadKey(walk, name_entry.first, resource.name) ||
                !Subdirectory(walk, name_entry.second, languages_at, "name") || !ReadTable(walk, languages_at, languages))
                return false;
            for (const auto& language_entry : languages) {
                const uint32_t data_at = language_entry.second;
                // At this level a set top bit would mean another directory. A data entry takes 16
                // bytes, all of which must lie inside the resource data.
                if ((data_at & 0x80000000u) != 0 || data_at > dir.size || dir.size - data_at < 16) {
                    error = "resource " + DescribeKey(resource.type) + "/" + DescribeKey(resource.name) +
                            " has a fourth directory level or a data entry outside the resource data";
                    return false;
                }
                if (resources.size() >= kMaxResources) {
                    error = "resource tree holds more than " + std::to_string(kMaxResources) + " resources";
                    return false;
                }
                resource.language = language_entry.first;
                // Unlike the offsets in the tree, this address is relative to the image, so it is
                // stored without adding the directory's own.
                ReadRvaU32(image, dir.rva + data_at, resource.data_rva);
                ReadRvaU32(image, dir.rva + data_at + 4, resource.size);
                // The data must be backed by file bytes of a single section; it may lie outside
                // the resource directory.
                if (!RvaInFileData(image, resource.data_rva, resource.size)) {
                    error = "data of resource " + DescribeKey(resource.type) + "/" + DescribeKey(resource.name) + " (" +
                            std::to_string(resource.size) + " bytes) lies outside the file";
                    return false;
                }
                resources.push_back(resource);
            }
        }
    }
    return true;
}

bool ParseVersionBlock(const std::vector<uint8_t>& d, VersionBlock& block, std::string& error) {
    block = VersionBlock{};
    VersionNode root;
    // Bytes after the end of the root entry are ignored.
    if (!ReadVersionNode(d, 0, d.size(), root, error)) return false;
    // The 52 bytes are the 13 values of four bytes read below, so this test has to come before
    // them.
    if (root.key != "VS_VERSION_INFO" || root.value_bytes != 52) {
        error = "version block does not start with VS_VERSION_INFO and a 52-byte fixed part";
        return false;
    }
    // In the order of the fixed part. The null slot skips the second value, which VersionBlock
    // does not keep.
    uint32_t* fixed[] = {&block.signature, nullptr, &block.file_version_ms, &block.file_version_ls,
                         &block.product_version_ms, &block.product_version_ls, &block.flags_mask, &block.flags,
                         &block.os, &block.type, &block.subtype, &block.date_ms, &block.date_ls};
    for (size_t i = 0; i < 13; ++i)
        if (fixed[i] != nullptr) *fixed[i] = ReadLe32At(d, root.value_at + 4 * i);

    for (size_t at = root.children_at; at < root.end;) {
        VersionNode info;
        if (!ReadVersionNode(d, at, root.end, info, error)) return false;
        // Children are decoded whatever the key of their parent, so a malformed entry under an
        // unknown key still fails the whole block.
        for (size_t t = info.children_at; t < info.end;) {
            VersionNode table;
            if (!ReadVersionNode(d, t, info.end, table, error)) return false;
            if (info.key == "StringFileInfo") {
                // Creates the table even when it has no strings. Tables with the same key are
                // merged, and a repeated name keeps its last value.
                auto& strings = block.string_tables[table.key];
                for (size_t s = table.children_at; s < table.end;) {
                    VersionNode entry;
                    if (!ReadVersionNode(d, s, table.end, entry, error)) return false;
                    strings[entry.key] = TextValue(d, entry);
                    // An entry's length leaves out the padding after it: one that ends at 94 is
                    // followed by a sibling at 96.
                    s = (entry.end + 3) & ~static_cast<size_t>(3);
                }
            } else if (info.key == "VarFileInfo" && table.key == "Translation") {
                // Each translation takes four bytes; a shorter remainder is dropped.
                for (size_t v = 0; v + 4 <= table.value_bytes; v += 4) block.translations.push_back(ReadLe32At(d, table.value_at + v));
            }
            t = (table.end + 3) & ~static_cast<size_t>(3);
        }
        at = (info.end + 3) & ~static_cast<size_t>(3);
    }
    return true;
}
