// The file as a loader first sees it: a 32-bit x86 DLL without thread-local
// storage or C runtime start-up sections, and only exports we mean.
#include <cstring>
#include <strings.h>

#include "tools/pe_verify/verify_context.h"
#include "encoding/hex_text.h"

// Compares a parsed PE image with what a gauge module should contain and records mismatches in the
// report of a shared VerifyContext. Three separate checks cover the file format, the exports and
// the imports. Each notes the number of differences on entry, adds its own, and ends by passing
// that number to Checked with a one-line summary. The summaries are built from the file's own
// values, so they describe a failing file as well.
std::string NumberText(double value) {
    char text[64];
    // Seventeen significant digits let a finite double be read back unchanged, so different values
    // do not print alike; 0.1 becomes 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The first entry of that name wins. On false, rva is left as the caller set it.
bool FindExport(const std::vector<PeExport>& exports, const char* name, uint32_t& rva) {
    for (const PeExport& e : exports)
        if (e.name == name) {
            rva = e.rva;
            return true;
        }
    return false;
}

namespace {

// Without the C runtime nothing runs the linker's constructor and destructor
// lists, so an entry there is code that silently never runs. A list is a
// word -1, relocated code addresses, then 0; the linker leaves it in code.
// Returns how many such lists hold routines.
uint32_t CheckNoStaticConstructors(VerifyContext& context) {
    const PeImage& image = context.image;
    uint32_t lists = 0;
    for (const PeSection& section : image.sections) {
        if (!IsCodeSection(section)) continue;
        // Needs room for the -1 and one word after it. Adding 8 to the offset, rather than taking
        // 8 from the size, keeps a section shorter than 8 bytes from wrapping round. Lists are
        // looked for only at multiples of 4 from the section's start.
        for (uint32_t at = 0; at + 8 <= section.raw_size; at += 4) {
            uint32_t word = 0;
            ReadRvaU32(image, section.virtual_address + at, word);
            if (word != 0xFFFFFFFFu) continue;
            uint32_t entries = 0, entry_rva = section.virtual_address + at + 4, target = 0;
            // The order matters: the word must lie in the section's raw data and be relocated
            // before it is read, and must reach the image base before the base is subtracted, or
            // the unsigned result would wrap.
            while (entry_rva + 4 <= section.virtual_address + section.raw_size &&
                   context.relocations.highlow.count(entry_rva) && ReadRvaU32(image, entry_rva, target) &&
                   target >= image.image_base) {
                const PeSection* target_section = SectionOfRva(image, target - image.image_base);
                if (target_section == nullptr || !IsCodeSection(*target_section)) break;
                ++entries;
                entry_rva += 4;
            }
            // Starts at 1 so that a read that leaves it alone does not pass for the closing 0.
            uint32_t end = 1;
            ReadRvaU32(image, entry_rva, end);
            // A chance -1 among instructions is dropped here, as no relocated code address and
            // closing 0 follow it. So is an empty list, -1 then 0. The words -1, two relocated
            // code addresses, 0 count as one list with 2 routines.
            if (entries != 0 && end == 0) {
                ++lists;
                context.report.Difference("constructor or destructor list at RVA " + HexText(section.virtual_address + at),
                                          "empty (nothing runs it without the C runtime)",
                                          std::to_string(entries) + " routine" + (entries == 1 ? "" : "s"));
            }
        }
    }
    return lists;
}

std::string Plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the format check looked at, as the file has it.
std::string FormatSummary(const PeImage& image, const PeRelocations& relocations, uint32_t constructor_lists) {
    std::string text = image.machine == PE_MACHINE_I386 ? "i386" : "machine " + HexText(image.machine);
    text += (image.file_characteristics & PE_FILE_DLL) != 0 ? " DLL" : " file without the DLL flag";
    const PeSection* entry = SectionOfRva(image, image.entry_point);
    text += ", entry point in " + (entry ? entry->name : std::string("no section"));
    text += ", sections";
    for (const PeSection& section : image.sections) text += " " + section.name;
    const PeDirectory tls = image.directories[PE_DIRECTORY_TLS];
    text += tls.rva == 0 && tls.size == 0 ? ", no thread-local storage" : ", a thread-local storage directory";
    text += constructor_lists == 0 ? ", no constructor lists" : ", " + Plural(constructor_lists, "constructor list", "constructor lists");
    text += ", base relocations: " + std::to_string(relocations.highlow.size());
    text += relocations.other.empty() ? ", all 32-bit" : " 32-bit and " + std::to_string(relocations.other.size()) + " of other types";
    return text;
}

}  // namespace

void CheckFileFormat(VerifyContext& context) {
    VerifyReport& report = context.report;
    // Taken before the constructor scan, so that the lists it reports fall under this check too.
    const size_t before = report.differences.size();
    const uint32_t constructor_lists = CheckNoStaticConstructors(context);
    const PeImage& image = context.image;
    if (image.machine != PE_MACHINE_I386)
        report.Difference("machine", "0x14C (i386)", HexText(image.machine));
    if ((image.file_characteristics & PE_FILE_DLL) == 0)
        report.Difference("file characteristics", "the DLL flag 0x2000", HexText(image.file_characteristics));
    const PeSection* entry = SectionOfRva(image, image.entry_point);
    // The null test must come first, as an entry point outside every section has no section to
    // look at.
    if (entry == nullptr || !IsCodeSection(*entry))
        report.Difference("entry point", "an address in code (DllMain)", "RVA " + HexText(image.entry_point));
    const PeDirectory tls = image.directories[PE_DIRECTORY_TLS];
    if (tls.rva != 0 || tls.size != 0)
        report.Difference("thread-local storage directory", "none", HexText(tls.size) + " bytes at RVA " + HexText(tls.rva));
    for (const PeSection& section : image.sections) {
        // Only .CRT is matched as a prefix, so .CRT$XCA is caught too; the other names must match
        // exactly.
        if (section.name == ".tls" || section.name.compare(0, 4, ".CRT") == 0 || section.name == ".ctors" ||
            section.name == ".dtors")
            report.Difference("section " + section.name, "no C runtime start-up or thread-local section", "present");
    }
    for (uint32_t rva : context.relocations.other)
        report.Difference("base relocation at RVA " + HexText(rva), "a 32-bit (HIGHLOW) entry", "another type");
    report.Checked("format", FormatSummary(image, context.relocations, constructor_lists), before);
}

void CheckExports(VerifyContext& context) {
    VerifyReport& report = context.report;
    const size_t before = report.differences.size();
    const char* const wanted[] = {"ImportTable", "Linkage"};
    for (const char* name : wanted) {
        uint32_t rva = 0;
        if (!FindExport(context.exports, name, rva)) {
            report.Difference(std::string("export ") + name, "present", "missing");
            // A missing export has no address to test, so it is reported once and not again as
            // misplaced.
            continue;
        }
        const PeSection* section = SectionOfRva(context.image, rva);
        // Being in a data section is not enough: 16 bytes from the address must also be present in
        // the file. An address in the part of a section that the file does not store therefore
        // fails, and the message still names the section.
        if (section == nullptr || !IsDataSection(*section) || !RvaInFileData(context.image, rva, 16))
            report.Difference(std::string("export ") + name, "an address in initialised data",
                              "RVA " + HexText(rva) + (section ? " in section " + section->name : " outside every section"));
    }
    const std::string library = std::string(context.module.gauge_name) + ".gau";
    // Compared exactly, case included, unlike the DLL names in CheckImports.
    if (context.library_name != library)
        report.Difference("library name in the export directory", "\"" + library + "\"", "\"" + context.library_name + "\"");
    for (const PeExport& e : context.exports) {
        if (e.name == "ImportTable" || e.name == "Linkage") continue;
        // An export without a name is unwanted as well and is shown by its ordinal, such as #3.
        report.Difference("export " + (e.name.empty() ? "#" + std::to_string(e.ordinal) : e.name),
                          "only ImportTable and Linkage", "exported");
    }
    std::string found;
    for (const PeExport& e : context.exports) {
        const PeSection* section = SectionOfRva(context.image, e.rva);
        // Here "(data)" means any section that is not code, which is looser than the test on the
        // two wanted exports.
        found += (found.empty() ? "" : ", ") + (e.name.empty() ? "#" + std::to_string(e.ordinal) : e.name) +
                 (section == nullptr ? " (outside every section)" : IsCodeSection(*section) ? " (code)" : " (data)");
    }
    report.Checked("exports", (found.empty() ? std::string("none") : found) + "; library name \"" + context.library_name + "\"",
                   before);
}

// Works in both directions: each import in the file must be on the module's list, and each
// required entry of the list must be in the file. An optional entry may thus be present or absent.
// DLL names match without regard to case, function names exactly.
void CheckImports(VerifyContext& context) {
    const ModuleExpectation& module = context.module;
    const size_t before = context.report.differences.size();
    for (const PeImport& import : context.imports) {
        bool allowed = false;
        // With an empty list nothing is allowed, so every import is reported.
        for (uint32_t i = 0; i < module.import_count; ++i)
            allowed |= strcasecmp(module.imports[i].dll, import.dll.c_str()) == 0 &&
                       import.function == module.imports[i].function;
        if (!allowed)
            context.report.Difference("import " + import.dll + "!" + import.function, "not imported", "imported");
    }
    for (uint32_t i = 0; i < module.import_count; ++i) {
        const ExpectedImport& wanted = module.imports[i];
        if (!wanted.required) continue;
        bool found = false;
        for (const PeImport& import : context.imports)
            found |= strcasecmp(wanted.dll, import.dll.c_str()) == 0 && import.function == wanted.function;
        if (!found)
            context.report.Difference(std::string("import ") + wanted.dll + "!" + wanted.function, "imported", "missing");
    }
    // "KERNEL32.dll: GetModuleHandleA, FindResourceA; USER32.dll: FindWindowA", in the file's order.
    std::string found, dll;
    for (const PeImport& import : context.imports) {
        // A heading is written only when the DLL differs from that of the import before it, so a
        // DLL that returns after another one gets a second heading.
        if (import.dll != dll) found += (found.empty() ? "" : "; ") + import.dll + ": ";
        else found += ", ";
        found += import.function;
        dll = import.dll;
    }
    context.report.Checked("imports", found.empty() ? "none" : found, before);
}
