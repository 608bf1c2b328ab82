// Resources as the host and the sound player load them: the bitmaps of the
// elements, the "STOP" sound and the version block, all in US English.
#include <cstring>

#include "tools/pe_verify/verify_context.h"
#include "encoding/little_endian.h"

namespace {

// Checks the module's resources in both directions: those in the file must be expected and in US
// English, and the expected ones must be present with the right contents. CheckResources drives
// this; the finders hand back pointers into the context's resource list, and a checker for each
// sort takes the bytes and compares them through small tables of expected values. Differences go
// to the shared report. The summary at the end is built from the file alone, so it tells what is
// there even where a check failed.
const uint32_t kLanguageUsEnglish = 1033;
const uint32_t kInfoHeaderSize = 40;


std::vector<uint8_t> ResourceBytes(const PeImage& image, const PeResource& resource) {
    std::vector<uint8_t> bytes(resource.size);
    ReadRva(image, resource.data_rva, bytes.data(), resource.size);  // bounds checked when the tree was read
    return bytes;
}

// Looks among resources whose type is a number. A non-null text_name selects matching by text and
// leaves id unused; a null one selects matching by id. The first match is returned, as a pointer
// into `resources` that holds while the vector is unchanged.
const PeResource* FindResource(const std::vector<PeResource>& resources, uint32_t type, const char* text_name,
                               uint32_t id) {
    for (const PeResource& r : resources) {
        if (r.type.is_text || r.type.id != type) continue;
        if (text_name ? (r.name.is_text && r.name.text == text_name) : (!r.name.is_text && r.name.id == id)) return &r;
    }
    return nullptr;
}

// WAV is a type named by text, which FindResource passes over, so it needs a search of its own.
const PeResource* FindWav(const std::vector<PeResource>& resources, const char* name) {
    for (const PeResource& r : resources)
        if (r.type.is_text && r.type.text == "WAV" && r.name.is_text && r.name.text == name) return &r;
    return nullptr;
}

void CheckBitmap(VerifyContext& context, const ExpectedBitmap& wanted, const PeResource& resource) {
    VerifyReport& report = context.report;
    const std::string what = "bitmap " + std::to_string(wanted.id);
    // Rows are padded to a multiple of four bytes. A 150x48 bitmap of 8 bits has rows of 150 bytes
    // padded to 152, so 7296 bytes of pixels and, with 40 of header and 1024 of palette (256
    // entries of four bytes), 8360 bytes in all.
    const uint32_t row = ((static_cast<uint32_t>(wanted.width) * wanted.bits_per_pixel / 8) + 3) & ~3u;
    const uint32_t palette = wanted.bits_per_pixel == 8 ? 1024 : 0;
    const uint32_t pixels = row * static_cast<uint32_t>(wanted.height);
    // A non-zero data_size replaces the computed size, for a bitmap whose resource is not just
    // header, palette and pixels.
    const uint32_t size = wanted.data_size ? wanted.data_size : kInfoHeaderSize + palette + pixels;
    if (resource.size != size) {
        report.Difference(what + " size", std::to_string(size) + " bytes", std::to_string(resource.size) + " bytes");
        if (resource.size < kInfoHeaderSize) return;
    }
    const std::vector<uint8_t> d = ResourceBytes(context.image, resource);
    struct Field {
        const char* name;
        uint32_t offset, width, expected;
    } const fields[] = {
        {"header size", 0, 4, kInfoHeaderSize},
        {"width", 4, 4, static_cast<uint32_t>(wanted.width)},
        {"height (positive: rows bottom-up)", 8, 4, static_cast<uint32_t>(wanted.height)},
        {"planes", 12, 2, 1},
        {"bits per pixel", 14, 2, wanted.bits_per_pixel},
        {"compression", 16, 4, 0},
        {"image size", 20, 4, pixels},
        {"horizontal resolution", 24, 4, 0},
        {"vertical resolution", 28, 4, 0},
        {"colours used", 32, 4, palette / 4},
        {"important colours", 36, 4, palette / 4},
    };
    for (const Field& f : fields) {
        const uint32_t found = f.width == 2 ? ReadLe16At(d, f.offset) : ReadLe32At(d, f.offset);
        if (found != f.expected)
            report.Difference(what + " " + f.name, std::to_string(f.expected), std::to_string(found));
    }
    // The loops below index by row and height without further bounds tests, so they run only when
    // the resource has exactly the computed length.
    if (resource.size != kInfoHeaderSize + palette + pixels) return;  // the pixel checks need the stated layout

    // Pure black is transparent: it must be palette index 0 and nothing else.
    const uint8_t* rows = d.data() + kInfoHeaderSize + palette;
    // Palette entries are four bytes, of which the first three are the colour and the fourth is
    // ignored. Index 5 is read from bytes 60, 61 and 62.
    const auto is_black = [&](uint32_t index) {
        return d[kInfoHeaderSize + 4 * index] == 0 && d[kInfoHeaderSize + 4 * index + 1] == 0 &&
               d[kInfoHeaderSize + 4 * index + 2] == 0;
    };
    if (wanted.bits_per_pixel == 8 && !is_black(0))
        report.Difference(what + " palette entry 0", "pure black", "another colour");
    uint32_t not_black = 0, black_not_zero = 0;
    for (int32_t y = 0; y < wanted.height; ++y) {
        for (int32_t x = 0; x < wanted.width; ++x) {
            if (wanted.bits_per_pixel == 8) {
                const uint8_t index = rows[static_cast<uint32_t>(y) * row + static_cast<uint32_t>(x)];
                // Index 0 counts as black whatever the palette says, since a wrong entry 0 was
                // reported above. Another index of pure black raises black_not_zero but not
                // not_black, so it also counts as black in the totals.
                not_black += index != 0 && !is_black(index);
                black_not_zero += index != 0 && is_black(index);
            } else {
                // Three bytes per pixel, all zero meaning black; the padding at the end of a row
                // is not looked at.
                const uint8_t* p = rows + static_cast<uint32_t>(y) * row + 3u * static_cast<uint32_t>(x);
                not_black += (p[0] | p[1] | p[2]) != 0;
            }
        }
    }
    if (black_not_zero != 0)
        report.Difference(what + " pure-black pixels", "palette index 0 only",
                          std::to_string(black_not_zero) + " pixels of another index");
    // What was not counted as another colour is black: of 7200 pixels with 7000 not black, 200
    // are.
    const uint32_t black = static_cast<uint32_t>(wanted.width * wanted.height) - not_black;
    if (wanted.no_black && black != 0)
        report.Difference(what + " pixels", "no pure black", std::to_string(black) + " pure-black pixels");
    if (wanted.all_black && not_black != 0)
        report.Difference(what + " pixels", "all pure black", std::to_string(not_black) + " other pixels");
}

void CheckStopSound(VerifyContext& context, const PeResource& resource) {
    VerifyReport& report = context.report;
    // Size and offsets describe one fixed layout. The RIFF size is 13256 less its own 8-byte chunk
    // header, the samples run from byte 44 for 13142 bytes to 13186, and the LIST chunk there
    // takes 8 + 62 bytes and ends at 13256.
    if (resource.size != 13256) {
        report.Difference("WAV \"STOP\" size", "13256 bytes", std::to_string(resource.size) + " bytes");
        if (resource.size < 13256) return;
    }
    const std::vector<uint8_t> d = ResourceBytes(context.image, resource);
    // Tags are four characters read as a little-endian word: 0x46464952 is the bytes 52 49 46 46,
    // "RIFF".
    struct Field {
        const char* name;
        uint32_t offset, width, expected;
    } const fields[] = {
        {"RIFF tag", 0, 4, 0x46464952},   {"RIFF size", 4, 4, 13248},        {"form type", 8, 4, 0x45564157},
        {"fmt tag", 12, 4, 0x20746D66},   {"fmt size", 16, 4, 16},           {"format tag", 20, 2, 1},
        {"channels", 22, 2, 1},           {"samples per second", 24, 4, 11025}, {"bytes per second", 28, 4, 11025},
        {"block alignment", 32, 2, 1},    {"bits per sample", 34, 2, 8},     {"data tag", 36, 4, 0x61746164},
        {"data size", 40, 4, 13142},      {"LIST tag at 13186", 13186, 4, 0x5453494C},
        {"LIST size", 13190, 4, 62},
    };
    for (const Field& f : fields) {
        const uint32_t found = f.width == 2 ? ReadLe16At(d, f.offset) : ReadLe32At(d, f.offset);
        if (found != f.expected)
            report.Difference(std::string("WAV \"STOP\" ") + f.name, HexText(f.expected), HexText(found));
    }
}

void CheckVersion(VerifyContext& context, const ExpectedVersion& wanted, const PeResource& resource) {
    VerifyReport& report = context.report;
    VersionBlock block;
    std::string error;
    if (!ParseVersionBlock(ResourceBytes(context.image, resource), block, error)) {
        report.Difference("version block", "a well-formed block", error);
        return;
    }
    // Each half of a version holds two 16-bit parts: 0x00010000 is 1 and 0, so with a low half of
    // 0 the version is 1.0.0.0.
    struct Field {
        const char* name;
        uint32_t found, expected;
    } const fields[] = {
        {"signature", block.signature, 0xFEEF04BD},
        {"file version (high)", block.file_version_ms, 0x00010000},
        {"file version (low)", block.file_version_ls, 0},
        {"product version (high)", block.product_version_ms, 0x00010000},
        {"product version (low)", block.product_version_ls, 0},
        {"file flags mask", block.flags_mask, 0x3F},
        {"file flags", block.flags, 0},
        {"file OS", block.os, 0x10004},
        {"file type", block.type, 1},
        {"file subtype", block.subtype, 0},
        {"file date (high)", block.date_ms, 0},
        {"file date (low)", block.date_ls, 0},
    };
    for (const Field& f : fields)
        if (f.found != f.expected) report.Difference(std::string("version ") + f.name, HexText(f.expected), HexText(f.found));
    // The key joins language 0409 and code page 04b0. Both tests are needed: the size refuses a
    // second table, the lookup a single table under another key.
    if (block.string_tables.size() != 1 || block.string_tables.count("040904b0") != 1) {
        std::string keys;
        for (const auto& table : block.string_tables) keys += (keys.empty() ? "\"" : ", \"") + table.first + "\"";
        report.Difference("version string tables", "one table \"040904b0\"", keys.empty() ? "none" : keys);
    }
    const auto table = block.string_tables.find("040904b0");
    // Stands in when the table is absent, so that the strings are reported as missing instead of
    // being read through an end iterator. The reference below may bind to it, so it must stay in
    // scope as long as that is used.
    const std::map<std::string, std::string> empty;
    const auto& strings = table != block.string_tables.end() ? table->second : empty;
    // A value comes back in quotes and a missing key without them, so a string that reads
    // (missing) cannot be mistaken for an absent one.
    const auto string_of = [&](const char* key) {
        const auto s = strings.find(key);
        return s == strings.end() ? std::string("(missing)") : "\"" + s->second + "\"";
    };
    const char* const exact[][2] = {
        {"FileDescription", wanted.file_description}, {"FileVersion", "1.0.0"}, {"ProductVersion", "1.0.0"}};
    for (const auto& pair : exact)
        if (string_of(pair[0]) != std::string("\"") + pair[1] + "\"")
            report.Difference(std::string("version string ") + pair[0], std::string("\"") + pair[1] + "\"",
                              string_of(pair[0]));
    const std::string product = string_of("ProductName");
    // Carries the closing quote only, to compare as the tail of the quoted text. For a suffix Foo,
    // "My Foo" passes; "Foo" alone is 5 characters with its quotes, not more than 4 + 1, and is
    // refused, because something must stand before the suffix.
    const std::string name = std::string(wanted.product_name) + "\"";
    const bool product_ok = wanted.product_name_is_suffix
                                ? product.size() > name.size() + 1 && product.compare(product.size() - name.size(), name.size(), name) == 0
                                : product == "\"" + name;
    if (!product_ok)
        report.Difference("version string ProductName",
                          wanted.product_name_is_suffix ? std::string("a name ending in \"") + name
                                                        : "\"" + name,
                          product);
    // The language is the low word and the code page the high one, so 0x04B00409 splits into 0x409
    // and 0x4B0.
    if (block.translations.size() != 1 || block.translations[0] != 0x04B00409u) {
        std::string found;
        for (uint32_t t : block.translations) found += (found.empty() ? "" : ", ") + HexText(t & 0xFFFF) + "/" + HexText(t >> 16);
        report.Difference("version translation", "language 0x409 with code page 0x4B0", found.empty() ? "none" : found);
    }
}

// "4096 150x48 8-bit", from the bitmap's own header.
std::string BitmapFacts(const PeImage& image, const PeResource& resource) {
    std::string text = DescribeKey(resource.name);
    // The last field used, the bit count, ends at byte 15, so 16 bytes are enough. Width and
    // height are printed signed, so a bitmap stored top-down shows a negative height.
    uint8_t header[16];
    if (resource.size < kInfoHeaderSize || !ReadRva(image, resource.data_rva, header, sizeof header))
        return text + " (no header)";
    return text + " " + std::to_string(static_cast<int32_t>(ReadLe32(header + 4))) + "x" +
           std::to_string(static_cast<int32_t>(ReadLe32(header + 8))) + " " + std::to_string(ReadLe16(header + 14)) + "-bit";
}

// What the resource check looked at, as the file has it.
std::string ResourceSummary(const VerifyContext& context) {
    // Bitmaps are gathered apart from the rest so that they come first and together whatever the
    // order in the file. Entries in `others` begin with a comma because they follow the bitmap
    // text.
    std::string bitmaps, others;
    uint32_t bitmap_count = 0, other_languages = 0;
    for (const PeResource& r : context.resources) {
        other_languages += r.language != kLanguageUsEnglish;
        if (!r.type.is_text && r.type.id == RESOURCE_TYPE_BITMAP) {
            bitmaps += (bitmap_count++ ? ", " : "") + BitmapFacts(context.image, r);
        } else if (r.type.is_text && r.type.text == "WAV") {
            others += ", WAV " + DescribeKey(r.name) + " (" + std::to_string(r.size) + " bytes)";
        } else if (!r.type.is_text && r.type.id == RESOURCE_TYPE_VERSION) {
            VersionBlock block;
            std::string error;
            others += ", version block";
            // An unreadable block is just noted in the text; this function adds no differences.
            if (!ParseVersionBlock(ResourceBytes(context.image, r), block, error)) {
                others += " (unreadable)";
                continue;
            }
            const auto table = block.string_tables.find("040904b0");
            if (table == block.string_tables.end()) continue;
            const auto product = table->second.find("ProductName");
            if (product != table->second.end()) others += " (ProductName \"" + product->second + "\")";
        } else {
            others += ", " + DescribeKey(r.type) + "/" + DescribeKey(r.name);
        }
    }
    const size_t total = context.resources.size();
    std::string text = std::to_string(bitmap_count) + (bitmap_count == 1 ? " bitmap" : " bitmaps");
    if (bitmap_count) text += " (" + bitmaps + ": header, palette and pure-black pixels)";
    text += others + "; " + std::to_string(total) + (total == 1 ? " resource" : " resources");
    text += other_languages == 0 ? ", all US English" : ", " + std::to_string(other_languages) + " not US English";
    return text;
}

}  // namespace

void CheckResources(VerifyContext& context) {
    const ModuleExpectation& module = context.module;
    VerifyReport& report = context.report;
    const size_t before = report.differences.size();
    for (const PeResource& r : context.resources) {
        const std::string what = "resource " + DescribeKey(r.type) + "/" + DescribeKey(r.name);
        if (r.language != kLanguageUsEnglish)
            report.Difference(what + " language", "1033 (US English)", std::to_string(r.language));
        // Stays false unless one of the three sorts claims the resource. A null version or an
        // unset has_stop_sound claims nothing, so a resource of that sort is then reported as
        // extra.
        bool wanted = false;
        for (uint32_t i = 0; i < module.bitmap_count; ++i)
            wanted |= !r.type.is_text && r.type.id == RESOURCE_TYPE_BITMAP && !r.name.is_text && r.name.id == module.bitmaps[i].id;
        wanted |= module.version && !r.type.is_text && r.type.id == RESOURCE_TYPE_VERSION && !r.name.is_text && r.name.id == 1;
        wanted |= module.has_stop_sound && r.type.is_text && r.type.text == "WAV" && r.name.is_text && r.name.text == "STOP";
        if (!wanted) report.Difference(what, "no such resource", "present");
    }
    for (uint32_t i = 0; i < module.bitmap_count; ++i) {
        const PeResource* r = FindResource(context.resources, RESOURCE_TYPE_BITMAP, nullptr, module.bitmaps[i].id);
        if (r == nullptr) report.Difference("bitmap " + std::to_string(module.bitmaps[i].id), "present", "missing");
        else CheckBitmap(context, module.bitmaps[i], *r);
    }
    if (module.has_stop_sound) {
        const PeResource* r = FindWav(context.resources, "STOP");
        if (r == nullptr) report.Difference("resource \"WAV\"/\"STOP\"", "present", "missing");
        else CheckStopSound(context, *r);
    }
    // A null version means that the module is to have no version block; one that is present was
    // already reported above.
    if (module.version) {
        const PeResource* r = FindResource(context.resources, RESOURCE_TYPE_VERSION, nullptr, 1);
        if (r == nullptr) report.Difference("version block (resource 16/1)", "present", "missing");
        else CheckVersion(context, *module.version, *r);
    }
    report.Checked("resources", ResourceSummary(context), before);
}
