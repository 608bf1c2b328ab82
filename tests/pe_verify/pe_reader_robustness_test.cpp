// The verifier reads files that may be anything: each kind of damage gives a
// clear message and the "unreadable" outcome, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/pe_verify/verify_module.h"
#include "encoding/little_endian.h"

namespace {

// A small, well-formed PE32 DLL: headers, one writable data section at RVA
// 0x1000 (file offset 0x200), no tables. Cases add tables or damage it.
const uint32_t kPeAt = 64, kOptionalAt = kPeAt + 24, kSectionTableAt = kOptionalAt + 224;
// File offset = RVA - 0x1000 + 0x200, so RVA 0x1014 lies at 0x214. The section table starts at 64
// + 24 + 224 = 312 and its one 40-byte entry ends at 352, below the section's data at 512.
const uint32_t kSectionRva = 0x1000, kSectionFileAt = 0x200, kSectionSize = 0x200;

// Writes at an RVA inside the data section.
void PutRva32(std::vector<uint8_t>& b, uint32_t rva, uint32_t v) { WriteLe32At(b, kSectionFileAt + rva - kSectionRva, v); }
// The directory entries begin 96 bytes into the optional header, 8 bytes each: RVA, then size. The
// cases use 0 for exports, 1 for imports, 2 for resources and 5 for relocations; index 2 is
// written at 88 + 96 + 16 = 200.
void SetDirectory(std::vector<uint8_t>& b, uint32_t index, uint32_t rva, uint32_t size) {
    WriteLe32At(b, kOptionalAt + 96 + 8 * index, rva);
    WriteLe32At(b, kOptionalAt + 100 + 8 * index, size);
}

std::vector<uint8_t> SmallDll() {
    // 1024 bytes of zeros; a field not set below stays 0, which for a directory means that the
    // table is absent.
    std::vector<uint8_t> b(kSectionFileAt + kSectionSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    // Offset 60 of the DOS header holds the position of the PE header.
    WriteLe32At(b, 60, kPeAt);
    std::memcpy(&b[kPeAt], "PE\0\0", 4);
    // 0x14C is the machine number of 32-bit x86.
    WriteLe16At(b, kPeAt + 4, 0x14C);
    WriteLe16At(b, kPeAt + 6, 1);
    WriteLe16At(b, kPeAt + 20, 224);
    // Executable image (0x0002), 32-bit machine (0x0100) and DLL (0x2000).
    WriteLe16At(b, kPeAt + 22, 0x2102);
    // 0x10B marks a PE32 optional header; the 64-bit case replaces it with 0x20B.
    WriteLe16At(b, kOptionalAt, 0x10B);
    WriteLe32At(b, kOptionalAt + 28, 0x10000000);
    // The image's size in memory: one 0x1000 page for the headers and one for the section.
    WriteLe32At(b, kOptionalAt + 56, 0x2000);
    WriteLe32At(b, kOptionalAt + 60, kSectionFileAt);
    // Sixteen directories fill the optional header exactly: 96 + 16 * 8 = 224, the size written at
    // kPeAt + 20.
    WriteLe32At(b, kOptionalAt + 92, 16);
    std::memcpy(&b[kSectionTableAt], ".data", 5);
    WriteLe32At(b, kSectionTableAt + 8, kSectionSize);
    WriteLe32At(b, kSectionTableAt + 12, kSectionRva);
    WriteLe32At(b, kSectionTableAt + 16, kSectionSize);
    WriteLe32At(b, kSectionTableAt + 20, kSectionFileAt);
    // Initialized data (0x40), readable (0x40000000) and writable (0x80000000).
    WriteLe32At(b, kSectionTableAt + 36, 0xC0000040);
    return b;
}

// Each case changes its own copy of SmallDll, so cases cannot affect one another and their order
// does not matter.
struct DamageCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;  // part of the error the user sees
};

const DamageCase kDamageCases[] = {
    {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, "too short to be a PE file"},
    {"text file", [](std::vector<uint8_t>& b) { b.assign(200, 'x'); }, "no \"MZ\" signature"},
    {"DOS header cut short", [](std::vector<uint8_t>& b) { b.resize(30); }, "truncated DOS header"},
    {"PE header offset past the end", [](std::vector<uint8_t>& b) { WriteLe32At(b, 60, 0xFFFFFFF0); }, "lies beyond the end"},
    {"no PE signature", [](std::vector<uint8_t>& b) { b[kPeAt] = 'X'; }, "no \"PE\\0\\0\" signature"},
    {"64-bit file", [](std::vector<uint8_t>& b) { WriteLe16At(b, kOptionalAt, 0x20B); }, "64-bit PE32+"},
    {"optional header too small", [](std::vector<uint8_t>& b) { WriteLe16At(b, kPeAt + 20, 40); }, "truncated PE32 optional header"},
    {"no sections", [](std::vector<uint8_t>& b) { WriteLe16At(b, kPeAt + 6, 0); }, "implausible section count 0"},
    {"section table cut short", [](std::vector<uint8_t>& b) { WriteLe16At(b, kPeAt + 6, 40); }, "truncated section table"},
    {"section data past the end", [](std::vector<uint8_t>& b) { b.resize(kSectionFileAt + 16); }, "truncated file: section .data"},
    {"export table outside the image", [](std::vector<uint8_t>& b) { SetDirectory(b, 0, 0x7FFF0000, 40); },
     "export directory at RVA 0x7FFF0000"},
    {"export count absurd",
     [](std::vector<uint8_t>& b) {
         SetDirectory(b, 0, kSectionRva, 40);
         // The function count is at offset 20 of the export directory. With 4 bytes per function,
         // 0x40000000 of them need 2^32 bytes, a product that wraps to 0 in 32-bit arithmetic.
         PutRva32(b, kSectionRva + 20, 0x40000000);
     },
     "claims 1073741824 functions"},
    {"imported library name outside the image",
     [](std::vector<uint8_t>& b) {
         SetDirectory(b, 1, kSectionRva, 40);
         // The lookup list points into the zeroed part of the section and so reads as empty. This
         // leaves the library name, at offset 12, as the only bad part of the descriptor.
         PutRva32(b, kSectionRva, kSectionRva + 0x100);
         PutRva32(b, kSectionRva + 12, 0x7FFF0000);
     },
     "name of imported library 0 cannot be read"},
    {"relocation block of impossible size",
     [](std::vector<uint8_t>& b) {
         SetDirectory(b, 5, kSectionRva, 16);
         // A block's size counts its own 8-byte header, so 3 is too small even for a block without
         // entries.
         PutRva32(b, kSectionRva + 4, 3);
     },
     "impossible size 3"},
    {"resource table with absurd count",
     [](std::vector<uint8_t>& b) {
         SetDirectory(b, 2, kSectionRva, 64);
         // Offset 14 of a resource table counts its entries with numeric ids. At 8 bytes each,
         // 65535 of them take 524280 bytes, while the directory is 64 bytes long.
         WriteLe16At(b, kSectionFileAt + 14, 0xFFFF);
     },
     "claims 65535 entries"},
    {"resource tree that loops to its root",
     [](std::vector<uint8_t>& b) {
         SetDirectory(b, 2, kSectionRva, 64);
         WriteLe16At(b, kSectionFileAt + 14, 1);
         PutRva32(b, kSectionRva + 16, 2);
         // The high bit marks an offset to another table and the rest is that offset, here 0: the
         // root itself. A sound tree has three levels (type, name, language), so the reader must
         // give up at the fourth instead of going round for good.
         PutRva32(b, kSectionRva + 20, 0x80000000);
     },
     "fourth directory level"},
    {"resource tables that share their subtables",
     [](std::vector<uint8_t>& b) {
         // Each level's 41 entries all lead to the same next table:
         // 41 x 41 x 41 leaves, far more than any module holds.
         const uint32_t grown = 0x800, table_step = 0x180, count = 41;
         // The last structure, a 16-byte data entry at 3 * 0x180, ends at 0x490, past the original
         // 0x200 bytes. The file, the section's size in memory and its size in the file therefore
         // all grow together.
         b.resize(kSectionFileAt + grown);
         WriteLe32At(b, kSectionTableAt + 8, grown);
         WriteLe32At(b, kSectionTableAt + 16, grown);
         SetDirectory(b, 2, kSectionRva, grown);
         for (uint32_t level = 0; level < 3; ++level) {
             const uint32_t table = kSectionRva + level * table_step;
             // A table takes 16 + 41 * 8 = 344 bytes and so fits within the 384-byte step. 41 is
             // the smallest count that passes the limit: 41 cubed is 68921, while 40 cubed is
             // 64000, below 65536.
             WriteLe16At(b, kSectionFileAt + level * table_step + 14, count);
             // Targets are offsets from the start of the resource directory, not RVAs. Level 0
             // gets 0x80000180, a subtable; level 2 gets 0x480 without the high bit, which makes
             // it a data entry.
             const uint32_t target = level < 2 ? (0x80000000u | ((level + 1) * table_step)) : 3 * table_step;
             for (uint32_t i = 0; i < count; ++i) {
                 PutRva32(b, table + 16 + 8 * i, i + 1);
                 PutRva32(b, table + 20 + 8 * i, target);
             }
         }
         PutRva32(b, kSectionRva + 3 * table_step, kSectionRva);  // the data entry: 0 bytes of data
     },
     "more than 65536 resources"},
    {"well-formed but no gauge", [](std::vector<uint8_t>&) {}, "no gauge name can be read through Linkage"},
};

TEST(PeReaderRobustness, EachDamageIsNamed) {
    for (const DamageCase& c : kDamageCases) {
        std::vector<uint8_t> bytes = SmallDll();
        c.damage(bytes);
        // With no gauge named, the verifier has to find the name in the file itself, which is
        // where the undamaged DLL fails in the last case.
        const VerifyResult result = VerifyModuleBytes(bytes, "");
        EXPECT_EQ(result.outcome, VERIFY_UNREADABLE) << c.name;
        EXPECT_NE(result.error.find(c.message), std::string::npos) << c.name << ": " << result.error;
    }
}

TEST(PeReaderRobustness, UnknownModuleNameListsTheKnownOnes) {
    const VerifyResult result = VerifyModuleBytes(SmallDll(), "TVK_nothing");
    EXPECT_EQ(result.outcome, VERIFY_UNREADABLE);
    EXPECT_NE(result.error.find("unknown gauge \"TVK_nothing\""), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("TVK_speed.dial"), std::string::npos) << result.error;
}

// With a module named, a file without any of the gauge's contents is a list
// of differences, not a crash.
TEST(PeReaderRobustness, EmptyDllNamedAsAGaugeListsWhatIsMissing) {
    // Naming the gauge spares the verifier from reading a name out of the file, so the same bytes
    // that were unreadable above can now be compared.
    const VerifyResult result = VerifyModuleBytes(SmallDll(), "TVK_lamp.press");
    ASSERT_EQ(result.outcome, VERIFY_DIFFERENT) << result.error;
    const std::string all = [&] {
        std::string text;
        for (const std::string& line : result.report.differences) text += line + "\n";
        return text;
    }();
    for (const char* line : {"export Linkage: expected present, found missing",
                             "import DSOUND.dll!DirectSoundCreate: expected imported, found missing",
                             "bitmap 8195: expected present, found missing",
                             "resource \"WAV\"/\"STOP\": expected present, found missing"})
        EXPECT_NE(all.find(line), std::string::npos) << line << "\nin:\n" << all;
}

// A code section claiming 1.5 GiB in memory with a page of bytes in the
// file: only the file's bytes are disassembled, nothing that size is allocated.
TEST(PeReaderRobustness, ForgedCodeSectionSizeIsNotAllocated) {
    std::vector<uint8_t> bytes = SmallDll();
    WriteLe32At(bytes, kSectionTableAt + 8, 0x60000000);
    // The image size has to cover the section's claimed end, 0x1000 + 0x60000000, so that the
    // claim agrees with the headers. The size in the file, at offset 16 of the section entry,
    // stays 0x200.
    WriteLe32At(bytes, kOptionalAt + 56, 0x60002000);
    WriteLe32At(bytes, kSectionTableAt + 36, 0x60000020);  // code, executable, readable
    const VerifyResult result = VerifyModuleBytes(bytes, "TVK_lamp.press");
    ASSERT_EQ(result.outcome, VERIFY_DIFFERENT) << result.error;
    for (const std::string& line : result.report.differences)
        EXPECT_EQ(line.find("instruction at"), std::string::npos) << line;
}

// Every prefix of a file and scattered byte damage: the reader must stay in
// bounds (the sanitizer build checks every access) and give an outcome.
TEST(PeReaderRobustness, PrefixesAndFlippedBytesNeverCrash) {
    std::vector<uint8_t> file = SmallDll();
    // Three tables at separate places in the section, so that damage can also reach the reading of
    // exports, resources and relocations.
    SetDirectory(file, 0, kSectionRva, 40);
    SetDirectory(file, 2, kSectionRva + 0x80, 64);
    SetDirectory(file, 5, kSectionRva + 0x100, 16);
    // Steps of 7 make the cuts fall inside fields as well as between them: 147 prefixes, from 0 to
    // 1022 of the 1024 bytes.
    for (size_t size = 0; size <= file.size(); size += 7) {
        const VerifyResult result = VerifyModuleBytes(std::vector<uint8_t>(file.begin(), file.begin() + size), "TVK_speed.dial");
        // No prefix can pass as the gauge, so either the error or the list of differences must say
        // something.
        EXPECT_TRUE(result.outcome == VERIFY_UNREADABLE ? !result.error.empty() : !result.report.differences.empty()) << size;
    }
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = file;
        for (int flip = 0; flip < 8; ++flip) {
            seed = seed * 1103515245u + 12345u;
            // The position skips the seed's low 8 bits, because the low bits of a generator modulo
            // 2^32 repeat after short periods. Positions may coincide, so a round damages at most
            // 8 bytes.
            damaged[(seed >> 8) % damaged.size()] = static_cast<uint8_t>(seed >> 24);
        }
        // The outcome is not checked, as random damage may lead to either one; returning at all is
        // what counts.
        VerifyModuleBytes(damaged, "TVK_speed.dial");
    }
}

}  // namespace
