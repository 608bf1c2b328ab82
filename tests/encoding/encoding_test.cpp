// The one rule for numbers in text, hex text, little-endian fields and the
// PCM WAV header, each against values worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/hex_text.h"
#include "encoding/little_endian.h"
#include "encoding/number_text.h"
#include "encoding/wave_header.h"

namespace {

struct WholeCase {
    std::string text;
    bool ok;
    long long value;
};

TEST(ParseWholeNumber, DecimalOrHexWithBlanksAroundAndNoOctal) {
    const WholeCase cases[] = {
        {"0", true, 0},          {"61", true, 61},        {"0x3D", true, 61},     {"0X3d", true, 61},
        {"-12", true, -12},      {"+7", true, 7},         {"-0x10", true, -16},   {" 42\t\r\n", true, 42},
        {"010", true, 10},       {"08", true, 8},         {"", false, 0},         {"  ", false, 0},
        {"0x", false, 0},        {"1.5", false, 0},       {"12kt", false, 0},     {"1 2", false, 0},
        {"- 5", false, 0},       {"3D", false, 0},        {"99999999999999999999", false, 0},
        {std::string("5\0" "7", 3), false, 0},  // a NUL does not end the text
    };
    for (const WholeCase& c : cases) {
        long long value = -1;
        EXPECT_EQ(ParseWholeNumber(c.text, &value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -1) << '"' << c.text << "\" leaves the value alone on failure";
    }
}

struct RealCase {
    std::string text;
    bool ok;
    double value;
};

TEST(ParseRealNumber, FiniteDecimalOrWholeHex) {
    const RealCase cases[] = {
        {"250", true, 250},   {" 0.82\n", true, 0.82}, {"-5e2", true, -500}, {"0x4000", true, 16384},
        {"1e308", true, 1e308}, {"", false, 0},        {"abc", false, 0},    {"nan", false, 0},
        {"inf", false, 0},    {"1e999", false, 0},     {"1e-400", false, 0}, {"0x1p3", false, 0},
        {"0x", false, 0},     {"1 2", false, 0},
        // Denormals are numbers (strtod reports them as ERANGE); below them only 0 is left.
        {"4.9e-324", true, 4.9e-324}, {"-2.5e-310", true, -2.5e-310}, {"2e-324", false, 0},
        {std::string("137.5\0" "9", 7), false, 0},
    };
    for (const RealCase& c : cases) {
        double value = -1;
        EXPECT_EQ(ParseRealNumber(c.text, &value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -1) << '"' << c.text << '"';
    }
}

TEST(HexText, UpperCaseWithPrefixOverTheWholeRange) {
    EXPECT_EQ(HexText(0), "0x0");
    EXPECT_EQ(HexText(0x10168), "0x10168");
    EXPECT_EQ(HexText(0xFFFFFFFFFFFFFFFFull), "0xFFFFFFFFFFFFFFFF");
}

TEST(LittleEndian, FieldsAtAnyByteRoundTrip) {
    std::vector<uint8_t> bytes(7, 0);
    WriteLe32At(bytes, 1, 0x12345678);
    WriteLe16At(bytes, 5, 0xBEEF);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE}));
    EXPECT_EQ(ReadLe32At(bytes, 1), 0x12345678u);
    EXPECT_EQ(ReadLe16At(bytes, 5), 0xBEEFu);
    std::string text;
    AppendLe32(text, 0x80FF0102);
    EXPECT_EQ(text, std::string("\x02\x01\xFF\x80", 4));
    EXPECT_EQ(ReadLe32At(text, 0), 0x80FF0102u);
}

TEST(PcmWaveHeader, FieldsAndRiffSizeWithPadAndFollowingChunks) {
    // 8-bit mono at 11025/s, 3 bytes of samples (one pad byte), 70 bytes of chunks after.
    const std::vector<uint8_t> head = PcmWaveHeader({11025, 1, 8}, 3, 70);
    ASSERT_EQ(head.size(), 44u);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "RIFF");
    EXPECT_EQ(ReadLe32At(head, 4), 36u + 3 + 1 + 70);
    EXPECT_EQ(std::string(head.begin() + 8, head.begin() + 16), "WAVEfmt ");
    const uint32_t fmt[] = {16, 1, 1, 11025, 11025, 1, 8};  // size, PCM, channels, rate, bytes/s, align, bits
    const size_t at[] = {16, 20, 22, 24, 28, 32, 34};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(i == 0 || i == 3 || i == 4 ? ReadLe32At(head, at[i]) : ReadLe16At(head, at[i]), fmt[i]) << i;
    EXPECT_EQ(std::string(head.begin() + 36, head.begin() + 40), "data");
    EXPECT_EQ(ReadLe32At(head, 40), 3u);
    // 16-bit stereo: the block is 4 bytes, a second 4 times the rate.
    const std::vector<uint8_t> stereo = PcmWaveHeader({22050, 2, 16}, 8);
    EXPECT_EQ(ReadLe32At(stereo, 4), 44u);
    EXPECT_EQ(ReadLe32At(stereo, 28), 88200u);
    EXPECT_EQ(ReadLe16At(stereo, 32), 4u);
}

}  // namespace
