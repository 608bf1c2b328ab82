// The lamps' resources as the host finds them through the module handle: the
// three bitmaps of each lamp, the warning sound and the version block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/lamp/lamp_harness.h"
#include "encoding/little_endian.h"

namespace {

// Both lamp modules are loaded and their resources are read as raw bytes through the platform's
// resource calls. Find returns a view into the loaded module, with null bytes and size 0 when the
// resource is absent, so tests check the size before they read at fixed offsets. Bitmaps pass
// through ExpectHeader, then Decode, then ExpectRegions, and each step relies on the one before.
// The sound and the version block are checked directly against their byte layouts. The views are
// usable only while the fixture keeps the modules loaded.
struct Resource {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

// The name may be a string such as "STOP" or an integer id wrapped by MAKEINTRESOURCEA. The bytes
// belong to the module and are not freed by the caller.
Resource Find(HMODULE module, LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(module, name, type);
    if (found == nullptr) return {};
    return {static_cast<const uint8_t*>(LockResource(LoadResource(module, found))), SizeofResource(module, found)};
}

// Red goes in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so Rgb(239, 82, 0) is 0xEF5200.
// Channel takes the matching shift of 16, 8 or 0.
uint32_t Rgb(int r, int g, int b) { return r << 16 | g << 8 | b; }
int Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

class ModuleResources : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on
        // both modules being loaded.
        for (const TestModule* m : {&press, &overspd}) ASSERT_TRUE(m->loaded()) << m->error();
    }
    // GetModuleHandleA only finds a module that is already loaded and takes no reference to it, so
    // the handle depends on the fixture's members below.
    HMODULE Handle(const LampCase& lamp) { return GetModuleHandleA(lamp.file_name); }

    TestModule press{kPressLamp.path};
    TestModule overspd{kOverspdLamp.path};
};

// ---------------------------------------------------------------- bitmaps

constexpr int kWidth = 150, kHeight = 48;

// An 8-bit DIB: its palette and, top row first, its pixels' palette indices.
struct Bitmap {
    uint32_t palette[256];
    uint8_t index[kHeight][kWidth];
    // The row comes first in the array, so the arguments swap places here.
    uint32_t colour(int x, int y) const { return palette[index[y][x]]; }
};

// The size is 40 bytes of header, 256 palette entries of 4 bytes and 7296 bytes of pixels, 8360 in
// all. A failed ASSERT returns from this function only, so the caller must check the size again
// before decoding.
void ExpectHeader(const Resource& dib) {
    ASSERT_NE(dib.bytes, nullptr);
    ASSERT_EQ(dib.size, 8360u);
    const uint8_t* h = dib.bytes;
    EXPECT_EQ(ReadLe32(h), 40u) << "BITMAPINFOHEADER, no file header";
    EXPECT_EQ(ReadLe32(h + 4), 150u);
    EXPECT_EQ(ReadLe32(h + 8), 48u) << "positive height: rows stored bottom-up";
    EXPECT_EQ(ReadLe16(h + 12), 1u);
    EXPECT_EQ(ReadLe16(h + 14), 8u);
    EXPECT_EQ(ReadLe32(h + 16), 0u) << "no compression";
    // Rows are padded to a multiple of 4 bytes: 150 pixels take 152 bytes, and 152 x 48 is 7296.
    EXPECT_EQ(ReadLe32(h + 20), 7296u);
    EXPECT_EQ(ReadLe32(h + 24) | ReadLe32(h + 28), 0u) << "resolution 0";
    EXPECT_EQ(ReadLe32(h + 32), 256u);
    EXPECT_EQ(ReadLe32(h + 36), 256u);
}

// The resource must be the full 8360 bytes, since nothing here checks bounds.
Bitmap Decode(const Resource& dib) {
    Bitmap b;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* q = dib.bytes + 40 + 4 * i;
        // A palette entry is stored as blue, green, red and a spare byte, which is dropped.
        b.palette[i] = Rgb(q[2], q[1], q[0]);
    }
    // Stored rows run bottom-up, so the top row y = 0 comes from stored row 47, at offset 1064 +
    // 47 x 152 = 8208. Copying 150 bytes leaves out the two padding bytes.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(b.index[y], dib.bytes + 40 + 1024 + (kHeight - 1 - y) * 152, kWidth);
    return b;
}

// All four edges are inclusive, which is why kWhole ends at 149 and 47.
struct Box {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
constexpr Box kWhole = {0, 0, kWidth - 1, kHeight - 1};

// What the pixels of a region must be. Regions are tried in order; the first
// that contains a pixel decides.
struct Region {
    enum Kind { kBlack, kExactly, kMix, kGrey } kind;
    Box box;
    uint32_t colour = 0;  // kExactly; kMix: the plate
    uint32_t legend = 0;  // kMix: the legend, blended with the plate at its edges
};

// Whether `c` lies on the line from `a` to `b`, within rounding.
bool IsMix(uint32_t c, uint32_t a, uint32_t b) {
    // The channel in which a and b differ most gives the finest measure of the blend. The two
    // colours must differ, or the division below would be by zero.
    int widest = 0;
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(b, shift) - Channel(a, shift)) > std::abs(Channel(b, widest) - Channel(a, widest)))
            widest = shift;
    // From (16, 16, 8) to (239, 82, 0) red is the widest. A colour with red 127 gives s = 111 /
    // 223, about 0.498, so green must be near 48.9 and blue near 4.0: (127, 49, 4) passes and
    // (127, 52, 4) does not.
    const double s = double(Channel(c, widest) - Channel(a, widest)) / (Channel(b, widest) - Channel(a, widest));
    // Outside 0 to 1 the colour is on the same line but beyond one of its two ends, so it is no
    // blend.
    if (s < 0 || s > 1) return false;
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) + (Channel(b, shift) - Channel(a, shift)) * s - Channel(c, shift)) > 1.5)
            return false;
    return true;
}

void ExpectRegions(const Bitmap& b, const std::vector<Region>& regions) {
    // Each vector has one counter per region, under the region's index in the list.
    std::vector<int> plate(regions.size()), legend(regions.size()), area(regions.size()), wrong(regions.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t c = b.colour(x, y);
            // Pure black is index 0 and index 0 is pure black, nowhere else.
            ASSERT_EQ(c == 0, b.index[y][x] == 0) << "pixel " << x << "," << y;
            // The search has no end check, so the regions together must cover the whole bitmap;
            // the lists below end with kWhole for this reason.
            size_t r = 0;
            while (!regions[r].box.Contains(x, y)) ++r;
            const Region& region = regions[r];
            bool ok = false;
            switch (region.kind) {
                case Region::kBlack: ok = c == 0; break;
                case Region::kExactly: ok = c == region.colour; break;
                case Region::kGrey: ok = c != 0 && Channel(c, 16) == Channel(c, 8) && Channel(c, 8) == Channel(c, 0); break;
                case Region::kMix: ok = IsMix(c, region.colour, region.legend); break;
            }
            // Only the first wrong pixel of a region is reported; otherwise one wrong colour could
            // bring up to 7200 messages.
            if (!ok && wrong[r]++ == 0)
                ADD_FAILURE() << "region " << r << ": pixel " << x << "," << y << " has colour " << std::hex << c;
            ++area[r];
            plate[r] += c == region.colour;
            legend[r] += region.kind == Region::kMix && c == region.legend;
        }
    for (size_t r = 0; r < regions.size(); ++r) {
        if (regions[r].kind != Region::kMix) continue;
        // A plate of one flat colour would pass IsMix at every pixel, so these two counts demand
        // that both colours really appear. The flap plate covers 140 x 38 = 5320 pixels, of which
        // at least 2661 must be exactly the plate colour.
        EXPECT_GT(plate[r] * 2, area[r]) << "region " << r << " is mostly its plate colour";
        EXPECT_GT(legend[r], 150) << "region " << r << " shows a legend in its legend colour";
    }
}

// This is not 0, so under the index rule in ExpectRegions it needs a palette entry other than 0.
constexpr uint32_t kNearBlack = 0x101008;
constexpr Box kPressPlate = {2, 4, 147, 42};
constexpr Box kFlapPlate = {5, 5, 144, 42};

// The order of the regions is part of the rule: the specific box comes first and kWhole takes what
// is left.
struct BitmapRules {
    const LampCase* lamp;
    uint32_t id;
    std::vector<Region> regions;
};

TEST_F(ModuleResources, BitmapsFollowTheirRules) {
    // In a kMix row the plate colour precedes the legend colour. The pressure lamp has a bright
    // legend on a near-black plate, the flap lamp a near-black legend on a yellow one.
    const BitmapRules rules[] = {
        {&kPressLamp, 4096, {{Region::kExactly, {0, 13, 149, 34}, Rgb(16, 8, 8)}, {Region::kBlack, kWhole}}},
        {&kPressLamp, 8192, {{Region::kBlack, kWhole}}},
        {&kPressLamp, 8195, {{Region::kMix, kPressPlate, kNearBlack, Rgb(239, 82, 0)}, {Region::kBlack, kWhole}}},
        {&kOverspdLamp, 4096, {{Region::kMix, kFlapPlate, Rgb(123, 123, 0), kNearBlack}, {Region::kGrey, kWhole}}},
        {&kOverspdLamp, 8192, {{Region::kBlack, kWhole}}},
        {&kOverspdLamp, 8195, {{Region::kMix, kFlapPlate, Rgb(255, 255, 8), kNearBlack}, {Region::kBlack, kWhole}}},
    };
    for (const BitmapRules& rule : rules) {
        SCOPED_TRACE(std::string(rule.lamp->label) + " bitmap " + std::to_string(rule.id));
        const Resource dib = Find(Handle(*rule.lamp), MAKEINTRESOURCEA(rule.id), RT_BITMAP);
        ExpectHeader(dib);
        // ExpectHeader may have failed and returned, and Decode would then read past the end of a
        // shorter resource.
        if (dib.size != 8360u) continue;
        ExpectRegions(Decode(dib), rule.regions);
    }
}

TEST_F(ModuleResources, DarkStateIsTheSameInBothLamps) {
    const Resource a = Find(Handle(kPressLamp), MAKEINTRESOURCEA(8192), RT_BITMAP);
    const Resource b = Find(Handle(kOverspdLamp), MAKEINTRESOURCEA(8192), RT_BITMAP);
    // Equal sizes are required first, because memcmp reads a.size bytes from both.
    ASSERT_EQ(a.size, b.size);
    EXPECT_EQ(std::memcmp(a.bytes, b.bytes, a.size), 0);
}

// The dark flap lamp shows its legend dimly where the lit one shows it brightly.
TEST_F(ModuleResources, FlapLegendStandsInTheSamePlaceLitAndUnlit) {
    const Resource unlit = Find(Handle(kOverspdLamp), MAKEINTRESOURCEA(4096), RT_BITMAP);
    const Resource lit = Find(Handle(kOverspdLamp), MAKEINTRESOURCEA(8195), RT_BITMAP);
    ASSERT_EQ(unlit.size, 8360u);
    ASSERT_EQ(lit.size, 8360u);
    const Bitmap a = Decode(unlit), b = Decode(lit);
    // This counts pixels that are exactly near black in one bitmap only. Blended edge pixels count
    // as not legend in both, so the different plate colours do not matter.
    int differ = 0;
    for (int y = kFlapPlate.top; y <= kFlapPlate.bottom; ++y)
        for (int x = kFlapPlate.left; x <= kFlapPlate.right; ++x)
            differ += (a.colour(x, y) == kNearBlack) != (b.colour(x, y) == kNearBlack);
    EXPECT_EQ(differ, 0);
}

// ---------------------------------------------------------------- sound

TEST_F(ModuleResources, StopSoundLayout) {
    const Resource wav = Find(Handle(kPressLamp), "STOP", "WAV");
    ASSERT_NE(wav.bytes, nullptr);
    ASSERT_EQ(wav.size, 13256u);
    const uint8_t* w = wav.bytes;
    // A row with a tag compares four characters and ignores width and value; the others compare a
    // little-endian number of 2 or 4 bytes. The offsets fit together: 8 + 13248 is the whole size
    // of 13256, the samples from 44 run 13142 bytes up to LIST at 13186, and the list's 62 bytes
    // from 13194 end at 13256.
    struct Field {
        uint32_t offset;
        const char* tag;  // or null for a number
        uint32_t width, value;
    } fields[] = {
        {0, "RIFF", 0, 0},    {4, nullptr, 4, 13248}, {8, "WAVE", 0, 0},      {12, "fmt ", 0, 0},
        {16, nullptr, 4, 16}, {20, nullptr, 2, 1},    {22, nullptr, 2, 1},    {24, nullptr, 4, 11025},
        {28, nullptr, 4, 11025}, {32, nullptr, 2, 1}, {34, nullptr, 2, 8},    {36, "data", 0, 0},
        {40, nullptr, 4, 13142}, {13186, "LIST", 0, 0}, {13190, nullptr, 4, 62}, {13194, "INFO", 0, 0},
    };
    for (const Field& f : fields) {
        if (f.tag)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(w + f.offset), 4), f.tag) << "at " << f.offset;
        else
            EXPECT_EQ(f.width == 2 ? ReadLe16(w + f.offset) : ReadLe32(w + f.offset), f.value) << "at " << f.offset;
    }
    // The INFO entries fill the list exactly.
    uint32_t at = 13198;
    // An entry needs its 8-byte head to fit before it is read.
    while (at + 8 <= 13256) {
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isupper(w[at + i])) << "INFO entry tag at " << at;
        const uint32_t size = ReadLe32(w + at + 4);
        EXPECT_EQ(w[at + 8 + size - 1], 0) << "zero-terminated text at " << at;
        // Entries start at even offsets, so a text of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(at, 13256u);
}

TEST_F(ModuleResources, StopSoundIsAWarningWithoutClicks) {
    const Resource wav = Find(Handle(kPressLamp), "STOP", "WAV");
    ASSERT_EQ(wav.size, 13256u);
    // The samples follow the 44 bytes of headers. They are unsigned 8-bit values, so silence is
    // 128, not 0.
    const uint8_t* s = wav.bytes + 44;
    const int n = 13142;
    // Gives the largest distance from silence in the samples from `from` up to, but not including,
    // `to`.
    auto deviation = [&](int from, int to) {
        int most = 0;
        for (int i = from; i < to; ++i) most = std::max(most, std::abs(s[i] - 128));
        return most;
    };
    // Silence at both ends, rising and falling smoothly: no click.
    EXPECT_LE(std::abs(s[0] - 128), 1);
    EXPECT_LE(std::abs(s[n - 1] - 128), 1);
    // At 11025 samples a second, 11 samples last about a millisecond.
    EXPECT_LE(deviation(0, 11), 10) << "fades in over the first millisecond";
    EXPECT_LE(deviation(n - 11, n), 10) << "fades out over the last millisecond";
    // Loud in between, and two tones: the pitch, from zero crossings over
    // tenths of a second, takes two clearly different values.
    EXPECT_GE(deviation(1000, n - 1000), 64);
    double lowest = 1e9, highest = 0;
    // Each window is 1102 samples, about a tenth of a second, and starts half a window after the
    // last. The bounds keep the faded ends out of the measurement.
    for (int start = 551; start + 1102 < n - 551; start += 551) {
        int crossings = 0;
        for (int i = start + 1; i < start + 1102; ++i) crossings += (s[i - 1] < 128) != (s[i] < 128);
        // A wave crosses the middle twice per cycle, so 200 crossings in a tenth of a second make
        // 1000 hertz.
        const double hertz = crossings / 2.0 / 0.1;
        lowest = std::min(lowest, hertz);
        highest = std::max(highest, hertz);
    }
    EXPECT_GE(lowest, 300.0);
    EXPECT_LE(highest, 2000.0);
    EXPECT_GE(highest / lowest, 1.15) << "two tones, not one";
}

TEST_F(ModuleResources, StopSoundIsTheSameInBothLamps) {
    const Resource a = Find(Handle(kPressLamp), "STOP", "WAV");
    const Resource b = Find(Handle(kOverspdLamp), "STOP", "WAV");
    ASSERT_EQ(a.size, 13256u);
    ASSERT_EQ(b.size, 13256u);
    EXPECT_EQ(std::memcmp(a.bytes, b.bytes, a.size), 0);
}

// ---------------------------------------------------------------- version block

// UTF-16LE bytes of `text` and its terminator.
std::string Wide(const std::string& text) {
    std::string out;
    // Each character becomes its own byte and a zero byte, which is right for the plain ASCII
    // texts used here.
    for (char c : text) out += {c, '\0'};
    // The terminator is part of the result, so a search or comparison cannot stop at a mere prefix
    // of a longer text.
    return out + std::string(2, '\0');
}

TEST_F(ModuleResources, VersionBlockNamesEachLamp) {
    for (const LampCase* lamp : kLamps) {
        SCOPED_TRACE(lamp->label);
        const Resource v = Find(Handle(*lamp), MAKEINTRESOURCEA(1), RT_VERSION);
        ASSERT_NE(v.bytes, nullptr);
        const std::string block(reinterpret_cast<const char*>(v.bytes), v.size);
        // The length is given because the pattern is raw bytes: the signature 0xFEEF04BD in
        // little-endian order.
        const size_t fixed = block.find(std::string("\xBD\x04\xEF\xFE", 4));
        ASSERT_NE(fixed, std::string::npos) << "fixed file information";
        // The fixed part is 13 fields of 4 bytes, 52 in all, and must lie inside the block before
        // it is read.
        ASSERT_LE(fixed + 52, block.size());
        const uint8_t* f = v.bytes + fixed;
        const uint32_t expected[] = {0xFEEF04BD, 0x10000, 0x10000, 0, 0x10000, 0, 0x3F, 0, 0x10004, 1, 0, 0, 0};
        // Field 0 is the signature that the search has already matched.
        for (int i = 1; i < 13; ++i) EXPECT_EQ(ReadLe32(f + 4 * i), expected[i]) << "fixed field " << i;

        const std::pair<std::string, std::string> strings[] = {
            {"FileDescription", "Flight Simulator 98 Gauge"},
            {"FileVersion", "1.0.0"},
            {"ProductName", lamp->product_name},
            {"ProductVersion", "1.0.0"},
        };
        const size_t table = block.find(Wide("040904b0"));
        ASSERT_NE(table, std::string::npos) << "string table 040904b0";
        for (const auto& [key, value] : strings) {
            // Searching from the string table onward keeps a match earlier in the block from being
            // taken for the key.
            const size_t k = block.find(Wide(key), table);
            ASSERT_NE(k, std::string::npos) << key;
            // The value follows its key, after padding to a 4-byte boundary.
            size_t at = k + Wide(key).size();
            while (at % 4 != 0) ++at;
            EXPECT_EQ(block.compare(at, Wide(value).size(), Wide(value)), 0) << key;
        }
        const size_t translation = block.find(Wide("Translation"));
        ASSERT_NE(translation, std::string::npos);
        size_t at = translation + Wide("Translation").size();
        while (at % 4 != 0) ++at;
        // The low half is the language and the high half the code page, the same pair that the
        // table name 040904b0 spells out.
        EXPECT_EQ(ReadLe32(v.bytes + at), 0x04B00409u) << "language 0x409, code page 0x4B0";
    }
}

}  // namespace
