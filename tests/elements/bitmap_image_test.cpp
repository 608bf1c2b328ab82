// Decoding the bitmaps a module carries: the formats gauges use, pure black
// made transparent, and a clear reason for every malformed one.
#include <gtest/gtest.h>

#include <vector>

#include "host/elements/bitmap_image.h"
#include "encoding/little_endian.h"

namespace {

// A DIB of `width` x `height` (negative: top-down) at `bits` per pixel; 8-bit
// ones get a palette whose entry i is (i, 0, 0) except entry 0, pure black.
std::vector<uint8_t> Dib(int width, int height, int bits, uint32_t colours = 256) {
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t palette = bits == 8 ? colours * 4 : 0;
    std::vector<uint8_t> b(40 + palette + stride * std::abs(height), 0);
    WriteLe32At(b, 0, 40);
    WriteLe32At(b, 4, static_cast<uint32_t>(width));
    WriteLe32At(b, 8, static_cast<uint32_t>(height));
    b[12] = 1;
    b[14] = static_cast<uint8_t>(bits);
    WriteLe32At(b, 32, bits == 8 ? colours : 0);
    for (size_t i = 0; i < palette / 4; ++i) b[40 + i * 4 + 2] = static_cast<uint8_t>(i);  // red = i
    return b;
}

uint32_t Pixel(const BitmapImage& image, int x, int y) {
    cairo_surface_flush(image.surface.get());
    const uint8_t* row = cairo_image_surface_get_data(image.surface.get()) +
                         y * cairo_image_surface_get_stride(image.surface.get());
    return reinterpret_cast<const uint32_t*>(row)[x];
}

TEST(BitmapImage, EightBitRowsBottomUpWithBlackTransparent) {
    std::vector<uint8_t> b = Dib(3, 2, 8);
    size_t pixels = 40 + 256 * 4;
    b[pixels + 0] = 7;      // bottom row, x 0
    b[pixels + 4 + 2] = 9;  // top row, x 2 (rows padded to 4 bytes)
    BitmapImage image;
    std::string error;
    ASSERT_TRUE(DecodeDib(b.data(), b.size(), &image, &error)) << error;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(Pixel(image, 0, 1), 0xFF070000u);
    EXPECT_EQ(Pixel(image, 2, 0), 0xFF090000u);
    EXPECT_EQ(Pixel(image, 1, 0), 0u) << "index 0, pure black: transparent";
    EXPECT_TRUE(image.MayShow(0, 0, 3, 2));
    EXPECT_FALSE(image.SurelyHides(0, 0, 3, 2));
}

TEST(BitmapImage, TwentyFourBitTopDown) {
    std::vector<uint8_t> b = Dib(2, -1, 24);
    b[40 + 3] = 0x30;  // x 1: blue, green, red
    b[40 + 4] = 0x20;
    b[40 + 5] = 0x10;
    BitmapImage image;
    std::string error;
    ASSERT_TRUE(DecodeDib(b.data(), b.size(), &image, &error)) << error;
    EXPECT_EQ(Pixel(image, 0, 0), 0u);
    EXPECT_EQ(Pixel(image, 1, 0), 0xFF102030u);
}

TEST(BitmapImage, MalformedBitmapsAreRefusedWithTheReason) {
    struct Case {
        std::vector<uint8_t> data;
        const char* expected;
    };
    std::vector<uint8_t> short_header(20, 0);
    std::vector<uint8_t> truncated = Dib(10, 10, 8);
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> compressed = Dib(4, 4, 8);
    WriteLe32At(compressed, 16, 1);
    std::vector<uint8_t> small_palette = Dib(4, 1, 8, 2);
    small_palette[40 + 2 * 4] = 5;  // pixel 0 uses colour 5 of a 2-colour palette
    std::vector<uint8_t> huge_palette = Dib(4, 1, 8);
    WriteLe32At(huge_palette, 32, 300);
    const Case cases[] = {
        {short_header, "40-byte BITMAPINFOHEADER"},
        {Dib(0, 4, 8), "out of range"},
        {Dib(5000, 4, 24), "out of range"},
        {Dib(4, 4, 16), "16 bits"},
        {Dib(4, 4, 32), "32 bits"},
        {compressed, "compression 1"},
        {truncated, "truncated"},
        {small_palette, "beyond its palette"},
        {huge_palette, "at most 256"},
    };
    for (const Case& c : cases) {
        BitmapImage image;
        std::string error;
        EXPECT_FALSE(DecodeDib(c.data.data(), c.data.size(), &image, &error)) << c.expected;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.expected << " -> " << error;
    }
}

}  // namespace
