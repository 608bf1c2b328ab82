// The PE32 loader against damaged files: each fault gives a message naming
// the file and what was wrong, and no damage makes it read out of bounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/pe/pe_backend.h"
#include "host/pe/pe_image.h"
#include "host/pe/pe_resources.h"
#include "tests/pe/pe_test_support.h"
#include "encoding/little_endian.h"

namespace {

constexpr char kTestGauge[] = "TVK_test.frame.gau";

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SetUp reads an intact module and works out where its headers lie. Each test damages a copy of
// those bytes, or writes a shortened one to disk, and hands it to the parser, the relocator, the
// resource lookup or OpenPeModule.
class PeLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = PeModulePath(kTestGauge);
        SKIP_IF_NO_PE_MODULE(path, kTestGauge);
        good = ReadAll(path);
        // The DOS header keeps the file offset of the PE signature at 0x3C; the offsets below all
        // build on it.
        pe = ReadLe32At(good, 0x3C);
        // Skips the 4-byte signature and the 20-byte file header.
        optional = pe + 24;
        // The section table follows the optional header, whose size is stored at pe + 20, so it is
        // read rather than assumed.
        sections = optional + ReadLe16At(good, pe + 20);
    }

    // File offset of the data directory `index`'s RVA field.
    size_t Directory(int index) const { return optional + 96 + 8 * index; }

    std::string path;
    // Stays as read from disk; tests change copies, so one damage never carries over into the
    // next.
    std::vector<uint8_t> good;
    // Offsets into the file, not addresses in the loaded image.
    size_t pe = 0, optional = 0, sections = 0;
};

// Each case breaks one thing in an otherwise intact file, so the message must come from the check
// for that very fault and not from an earlier one.
TEST_F(PeLoaderTest, EachDamageIsReportedWithWhatWasWrong) {
    using Damage = std::function<void(std::vector<uint8_t>*)>;
    // `message` is only a fragment of the expected error, which leaves the rest of the wording
    // free to change.
    struct Case {
        const char* damage;
        Damage apply;
        const char* message;
    };
    // Section headers are 40 bytes each, with the section's RVA at +12 and its file offset at +20;
    // the overlap case thus gives the second section the first one's RVA. At pe + 23 lies the high
    // byte of the characteristics, where 0x20 is the DLL flag 0x2000. The alignment 0x1800 is not
    // a power of two, and the base 0x10001000 is a multiple of 4 KiB but not of 64 KiB. The last
    // case keeps 20 bytes of the first section header, half of it.
    const Case cases[] = {
        {"empty file", [](auto* b) { b->clear(); }, "no \"MZ\" header"},
        {"text file", [](auto* b) { *b = {'h', 'e', 'l', 'l', 'o'}; }, "no \"MZ\" header"},
        {"PE header beyond the end", [](auto* b) { WriteLe32At(*b, 0x3C, 0x7FFFFFF0); }, "no PE header"},
        {"PE signature broken", [&](auto* b) { (*b)[pe + 1] = 'X'; }, "no PE header"},
        {"64-bit machine", [&](auto* b) { WriteLe16At(*b, pe + 4, 0x8664); }, "not 32-bit x86"},
        {"an executable, not a DLL", [&](auto* b) { (*b)[pe + 23] &= ~0x20; }, "not a DLL"},
        {"PE32+ optional header", [&](auto* b) { WriteLe16At(*b, optional, 0x20B); }, "64-bit (PE32+)"},
        {"odd section alignment", [&](auto* b) { WriteLe32At(*b, optional + 32, 0x1800); }, "section alignment"},
        {"image size of 1 GiB", [&](auto* b) { WriteLe32At(*b, optional + 56, 0x40000000); }, "image size"},
        {"base not on 64 KiB", [&](auto* b) { WriteLe32At(*b, optional + 28, 0x10001000); }, "64 KiB"},
        {"section data past the end of the file", [&](auto* b) { WriteLe32At(*b, sections + 20, 0x00FFFF00); },
         "truncated"},
        {"section outside the image", [&](auto* b) { WriteLe32At(*b, sections + 12, 0x00100000); }, "past the image size"},
        {"sections overlapping", [&](auto* b) { WriteLe32At(*b, sections + 40 + 12, ReadLe32At(*b, sections + 12)); }, "overlaps"},
        {"export directory outside the image", [&](auto* b) { WriteLe32At(*b, Directory(0), 0x7FFF0000); },
         "outside the image"},
        {"relocation directory outside the image", [&](auto* b) { WriteLe32At(*b, Directory(5), 0x00FFFFF0); },
         "outside the image"},
        {"file cut in half", [](auto* b) { b->resize(b->size() / 2); }, "truncated"},
        {"section table cut off", [&](auto* b) { b->resize(sections + 20); }, "cut short"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.apply(&bytes);
        // Image and error are new for each case, so a message left by an earlier one cannot match.
        PeImage image;
        std::string error;
        EXPECT_FALSE(ParsePeImage(bytes, &image, &error)) << c.damage;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.damage << ": " << error;
    }
}

// ParsePeImage sees only bytes and cannot know the path, so this goes through OpenPeModule, which
// has to add it.
TEST_F(PeLoaderTest, OpeningADamagedFileNamesTheFile) {
    std::string damaged = ::testing::TempDir() + "damaged_module.gau";
    std::vector<uint8_t> bytes(good.begin(), good.begin() + good.size() / 2);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before OpenPeModule reads it.
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {damaged, "truncated"},
        {::testing::TempDir() + "no_such_module.gau", "cannot open"},
    };
    // These are EXPECTs, so a failing case still lets the loop finish and the damaged file be
    // removed.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(OpenPeModule(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    unlink(damaged.c_str());
}

// A file without relocations is valid in itself and can be used at its preferred base; only a move
// to another base must be refused.
TEST_F(PeLoaderTest, ModuleThatCannotMoveIsRefusedElsewhere) {
    std::vector<uint8_t> bytes = good;
    // The low byte of the characteristics, at pe + 22: 4 bytes of signature plus 18 into the file
    // header.
    bytes[pe + 22] |= 0x01;  // relocations stripped
    PeImage image;
    std::string error;
    ASSERT_TRUE(ParsePeImage(bytes, &image, &error)) << error;
    // Done before the refused move, while the image is still as parsed.
    EXPECT_TRUE(RelocatePeImage(&image, image.image_base, &error)) << "staying put needs no relocation";
    EXPECT_FALSE(RelocatePeImage(&image, 0x20000000, &error));
    EXPECT_NE(error.find("relocations stripped"), std::string::npos) << error;
}

TEST_F(PeLoaderTest, EveryTruncationFailsCleanly) {
    PeImage image;
    std::string error;
    ASSERT_TRUE(ParsePeImage(good, &image, &error)) << error;
    // The end of the furthest section data in the file. A section at 0x400 with 0x200 bytes needs
    // 0x600, so a cut at 0x5FF must fail. Bytes beyond that point belong to no section, and losing
    // them need not be an error, so the loop stops there. It is worked out beforehand because the
    // loop parses into the same `image`.
    size_t needed = 0;
    for (const PeSection& s : image.sections) needed = std::max<size_t>(needed, s.raw_offset + s.raw_size);
    for (size_t length = 0; length < needed; ++length) {
        // Holds exactly `length` bytes, so the sanitizer build can notice a read even one byte
        // past the cut.
        std::vector<uint8_t> bytes(good.begin(), good.begin() + length);
        EXPECT_FALSE(ParsePeImage(bytes, &image, &error)) << "cut at " << length;
        EXPECT_FALSE(error.empty());
    }
}

// Every header byte and every resource directory byte, set to each of a few
// values: the parser and the resource lookup either succeed or fail, and
// never read outside what they were given (the sanitizer build checks that).
TEST_F(PeLoaderTest, CorruptedBytesNeverLeadOutOfBounds) {
    PeImage image;
    std::string error;
    ASSERT_TRUE(ParsePeImage(good, &image, &error)) << error;
    size_t rsrc_file_offset = 0, rsrc_size = 0;
    for (const PeSection& s : image.sections)
        if (s.rva <= image.resource_rva && image.resource_rva < s.rva + s.raw_size) {
            // Turns the resource directory's RVA into a file offset: with a section at RVA 0x3000
            // stored at 0x800, an RVA of 0x3010 becomes 0x810.
            rsrc_file_offset = s.raw_offset + (image.resource_rva - s.rva);
            // Limited to what the section stores in the file, as the directory's stated size may
            // be larger.
            rsrc_size = std::min<size_t>(image.resource_size, s.raw_size);
        }
    // Without this, a module with no resources would pass with only its headers damaged.
    ASSERT_NE(rsrc_size, 0u);
    std::vector<size_t> offsets;
    // Header bytes have the same offset in the file and in the image, so they need no conversion.
    for (size_t i = 0; i < image.size_of_headers; ++i) offsets.push_back(i);
    for (size_t i = 0; i < rsrc_size; ++i) offsets.push_back(rsrc_file_offset + i);
    // One lookup goes by numbers, type 2 (RT_BITMAP) and id 4096, the other by the names WAV and
    // STOP, so damaged entries of both kinds are searched.
    const PeResourceKey bitmap_type{true, 2, ""}, background{true, 4096, ""}, wav{false, 0, "WAV"}, stop{false, 0, "STOP"};
    for (size_t at : offsets)
        for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
            // One byte is changed per copy, so a failure can be traced to a single offset and
            // value.
            std::vector<uint8_t> bytes = good;
            bytes[at] = value;
            PeImage damaged;
            // Refusing the file is a good outcome here; the lookups run only on images the parser
            // accepted.
            if (!ParsePeImage(bytes, &damaged, &error)) continue;
            PeResource found;
            // The results are ignored, since a changed byte may hide the bitmap or leave it
            // untouched. What counts is that the search stays within the image and comes to an
            // end.
            FindPeResource(damaged.memory, damaged.resource_rva, damaged.resource_size, bitmap_type, background, &found);
            FindPeResource(damaged.memory, damaged.resource_rva, damaged.resource_size, wav, stop, &found);
        }
}

}  // namespace
