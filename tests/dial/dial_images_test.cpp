// The dial's bitmaps as the host loads them: from the module's own resources,
// found through its module handle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/dial/dial_fixture.h"
#include "tests/dial/dib_view.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Brightness from 0 to 255: the weights add up to 1000. The Mach card's face (27, 25, 27) gives
// 25826 / 1000, cut to 25.
int Luma(uint32_t c) { return (Red(c) * 299 + Green(c) * 587 + Blue(c) * 114) / 1000; }

class DialImageTest : public DialTest {
protected:
    // Reads the bitmap anew on each call. A failed read is recorded as a test failure and the view
    // is returned as it stands, since a function with a result cannot use ASSERT.
    DibView Bitmap(int id) {
        DibView view;
        std::string error;
        EXPECT_TRUE(ReadBitmapResource(module.handle(), id, &view, &error)) << error;
        return view;
    }
};

// Pixel (x, y) seen from the centre of pixel (cx, cy): distance and bearing
// (degrees clockwise from straight up).
struct Polar {
    double radius;
    double bearing;
};
Polar PolarOf(int x, int y, int cx, int cy) {
    const double dx = x - cx, dy = y - cy;
    // Rows grow downwards, hence -dy. Passing dx first puts zero at straight up and counts
    // clockwise: one pixel to the right (dx 1, dy 0) gives 90.
    double bearing = std::atan2(dx, -dy) * 180.0 / kPi;
    // atan2 answers from -180 to 180, so the left half is moved up by a turn: straight left is -90
    // and becomes 270.
    if (bearing < 0) bearing += 360.0;
    return {std::hypot(dx, dy), bearing};
}

// The pixel at `radius` along `bearing` from the centre of pixel (cx, cy).
void PixelAt(int cx, int cy, double bearing, double radius, int* x, int* y) {
    *x = static_cast<int>(std::floor(cx + 0.5 + radius * std::sin(bearing * kPi / 180.0)));
    *y = static_cast<int>(std::floor(cy + 0.5 - radius * std::cos(bearing * kPi / 180.0)));
}

TEST_F(DialImageTest, EveryBitmapHasItsSizeAndFormat) {
    struct Row {
        int id, width, height, bits;
    } const rows[] = {
        {4096, 293, 306, 8}, {8192, 207, 173, 8}, {8195, 68, 30, 8},
        {8198, 68, 30, 8},   {8201, 169, 169, 24}, {8208, 101, 10, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "bitmap " << r.id);
        const DibView v = Bitmap(r.id);
        EXPECT_EQ(v.width, r.width);
        EXPECT_EQ(v.height, r.height);
        EXPECT_EQ(v.bits, r.bits);
        EXPECT_EQ(v.planes, 1);
        EXPECT_EQ(v.compression, 0u);
        // An 8-bit bitmap declares its full palette of 256 colours; the 24-bit one has no palette
        // and declares 0.
        EXPECT_EQ(v.colours_used, r.bits == 8 ? 256u : 0u);
        EXPECT_EQ(v.colours_important, r.bits == 8 ? 256u : 0u);
    }
    EXPECT_EQ(Bitmap(4096).width, static_cast<int>(module.header()->default_width));
}

TEST_F(DialImageTest, OnlyPaletteIndexZeroIsPureBlack) {
    // 8201 is left out because it is the 24-bit bitmap, without a palette. In the others black is
    // what lets the layer beneath show, so a second black entry would open holes in the picture.
    for (int id : {4096, 8192, 8195, 8198, 8208}) {
        SCOPED_TRACE(testing::Message() << "bitmap " << id);
        const DibView v = Bitmap(id);
        EXPECT_EQ(v.PaletteColour(0), 0u);
        for (int i = 1; i < 256; ++i) EXPECT_NE(v.PaletteColour(i), 0u) << "entry " << i;
    }
}

TEST_F(DialImageTest, FaceIsOpaqueWithinTheBezelAndPureBlackOutside) {
    const DibView v = Bitmap(4096);
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x) {
            // Pixel (146, 153) is the dial's centre. Between radii 137 and 139 neither rule
            // applies, so the rim's edge pixels may be black or not.
            const double r = PolarOf(x, y, 146, 153).radius;
            if (r > 139.0) {
                ASSERT_EQ(v.Colour(x, y), 0u) << "outside the bezel at " << x << "," << y;
            }
            if (r < 137.0) {
                ASSERT_NE(v.Colour(x, y), 0u) << "a hole in the face at " << x << "," << y;
            }
        }
}

TEST_F(DialImageTest, EachCalibrationPointLiesOnAGraduation) {
    const DibView v = Bitmap(4096);
    // Used in the failure message alone, to show how bright the plain face is beside a graduation
    // that was missed.
    const int face = Luma(v.Colour(146, 153 - 110));  // between the top graduation and the legend
    for (int i = 0; i < 9; ++i) {
        // The table's x and y are pixels of the face bitmap, so moving the artwork without the
        // table, or the table without the artwork, fails here.
        const NonlinearityEntry& point = pointer_disc->table[i];
        EXPECT_GT(Luma(v.Colour(point.x, point.y)), 150)
            << point.value << " knots at " << point.x << "," << point.y << " (face " << face << ")";
    }
}

TEST_F(DialImageTest, GraduationsBetweenPointsAreEvenlySpacedInAngle) {
    // Values with a graduation of their own but no calibration point: each
    // lies at its share of the angle and distance between its two neighbours.
    const DibView v = Bitmap(4096);
    const NonlinearityEntry* table = pointer_disc->table;
    for (double knots : {50.0, 250.0, 350.0, 450.0, 600.0, 700.0, 650.0, 750.0}) {
        // Finds the segment whose upper end is the first value not below knots. The table must
        // ascend, and knots must not exceed its last value, or the search would run off the end.
        int i = 0;
        while (table[i + 1].value < knots) ++i;
        const Polar low = PolarOf(table[i].x, table[i].y, 146, 153);
        const Polar high = PolarOf(table[i + 1].x, table[i + 1].y, 146, 153);
        // The share of the way through the segment: a value halfway between its neighbours gets
        // 0.5, so half the angle and half the difference in radius. Two neighbours must not lie on
        // either side of straight up, where the bearing jumps from 360 to 0.
        const double t = (knots - table[i].value) / (table[i + 1].value - table[i].value);
        int x, y;
        // Sampled 3 pixels nearer the centre than the radius between the two points.
        PixelAt(146, 153, low.bearing + t * (high.bearing - low.bearing),
                low.radius + t * (high.radius - low.radius) - 3.0, &x, &y);
        EXPECT_GT(Luma(v.Colour(x, y)), 150) << knots << " knots at " << x << "," << y;
    }
}

TEST_F(DialImageTest, DiscIsOpaqueButForItsWindowAndPointer) {
    const DibView v = Bitmap(8192);
    // The bar crosses the window, and the diamond lies 82 to 119 pixels right of the pivot, mostly
    // beyond the rim. Both break the rules below, so their boxes are skipped here and have tests
    // of their own.
    const auto in_bar = [](int x, int y) { return y >= 83 && y <= 91 && x >= 57 && x <= 130; };
    const auto in_diamond = [](int x, int y) { return y >= 83 && y <= 92 && x >= 169 && x <= 206; };
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x) {
            const Polar p = PolarOf(x, y, 87, 87);
            const bool window = p.bearing > 62 && p.bearing < 116 && p.radius > 22;
            // The window widened by 6 degrees on either side and 4 pixels inwards. Pixels in this
            // margin, like those between radii 84 and 87.5, are not checked, so smoothed edges may
            // fall either way.
            const bool near_window = p.bearing > 56 && p.bearing < 122 && p.radius > 18;
            if (in_bar(x, y) || in_diamond(x, y)) continue;
            if (p.radius > 87.5 || window) {
                ASSERT_EQ(v.Colour(x, y), 0u) << "should show what lies beneath at " << x << "," << y;
            } else if (p.radius < 84.0 && !near_window) {
                ASSERT_NE(v.Colour(x, y), 0u) << "a hole in the disc at " << x << "," << y;
            }
        }
}

TEST_F(DialImageTest, DiscPivotIsOneDarkPixelOnTheWhiteBar) {
    const DibView v = Bitmap(8192);
    EXPECT_LT(Luma(v.Colour(87, 87)), 80);
    // Dark but not pure black, which would let the layer beneath show through the pivot.
    EXPECT_NE(v.Colour(87, 87), 0u);
    for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        EXPECT_GT(Luma(v.Colour(87 + dx, 87 + dy)), 200) << "beside the pivot " << dx << "," << dy;
    // The bar: white from column 57 to its point at 130, on rows 83 to 91.
    for (int x = 58; x <= 118; ++x)
        for (int y = 84; y <= 90; ++y)
            if (x != 87 || y != 87) {
                ASSERT_GT(Luma(v.Colour(x, y)), 200) << x << "," << y;
            }
    EXPECT_NE(v.Colour(130, 87), 0u) << "the point reaches column 130";
    for (int x = 131; x < 169; ++x) EXPECT_EQ(v.Colour(x, 87), 0u) << "past the point, in the window: " << x;
    // Rows 82 and 92 are the first ones outside the bar, which pins its height to rows 83 to 91
    // along the part that lies in the window.
    for (int x = 110; x <= 130; ++x) {
        EXPECT_EQ(v.Colour(x, 82), 0u) << "above the bar, in the window: " << x;
        EXPECT_EQ(v.Colour(x, 92), 0u) << "below the bar, in the window: " << x;
    }
}

TEST_F(DialImageTest, DiamondSpansItsRowsAndColumnsBeyondTheRim) {
    const DibView v = Bitmap(8192);
    // The limits start inside out, so a bitmap with no diamond leaves left at 207 and right at -1
    // and fails the checks.
    int left = v.width, right = -1, top = v.height, bottom = -1;
    // This box holds nothing but the diamond: the bar ends at column 130, and from column 140
    // these rows lie at bearings of about 72 to 108 degrees, within the window or beyond the rim.
    for (int y = 70; y < 105; ++y)
        for (int x = 140; x < v.width; ++x)
            if (v.Colour(x, y) != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_EQ(left, 169);
    EXPECT_EQ(right, 206);
    EXPECT_EQ(top, 83);
    EXPECT_EQ(bottom, 92);
    EXPECT_GT(Luma(v.Colour(187, 87)), 200) << "white at its heart";
}

TEST_F(DialImageTest, MachCardFaceMarkAndScale) {
    const DibView v = Bitmap(8201);
    const uint32_t face = 0x1B191B;  // (27, 25, 27)
    for (auto [x, y] : {std::pair{0, 0}, {168, 0}, {0, 168}, {168, 168}, {10, 10}})
        EXPECT_EQ(v.Colour(x, y), 0u) << "corner " << x << "," << y;
    EXPECT_EQ(v.Colour(84, 84), face) << "the centre";
    // The mark starts on the pixel above the centre; the centre itself keeps the colour of the
    // face.
    EXPECT_GT(Luma(v.Colour(84, 83)), 150) << "the centre mark";
    // Blank arc from 2.2 (330 degrees) round to 0.
    for (double bearing = 340; bearing <= 352; bearing += 2)
        for (double r = 10; r <= 84; r += 2) {
            int x, y;
            PixelAt(84, 84, bearing, r, &x, &y);
            ASSERT_EQ(v.Colour(x, y), face) << "blank arc at " << bearing << " degrees, radius " << r;
        }
    // A dash every 0.1 Mach (15 degrees) up to 2.2, a dot halfway between two.
    for (int tenth = 0; tenth <= 22; ++tenth) {
        int x, y;
        PixelAt(84, 84, tenth * 15.0, 77.5, &x, &y);
        EXPECT_GT(Luma(v.Colour(x, y)), 120) << "dash at Mach " << tenth / 10.0;
        // The scale ends at 2.2, so no dot follows the last dash.
        if (tenth == 22) continue;
        PixelAt(84, 84, tenth * 15.0 + 7.5, 79.0, &x, &y);
        EXPECT_GT(Luma(v.Colour(x, y)), 100) << "dot after Mach " << tenth / 10.0;
        // Five pixels further in on the same bearing the face must be plain, which tells a dot
        // from a dash.
        PixelAt(84, 84, tenth * 15.0 + 7.5, 74.0, &x, &y);
        EXPECT_EQ(v.Colour(x, y), face) << "nothing but the dot after Mach " << tenth / 10.0;
    }
}

TEST_F(DialImageTest, IndexPointerIsAPivotPixelAndAYellowTriangle) {
    const DibView v = Bitmap(8208);
    const uint32_t pivot = v.Colour(0, 4);
    EXPECT_NE(pivot, 0u);
    EXPECT_LT(Luma(pivot), 100);
    EXPECT_TRUE(Red(pivot) == Green(pivot) && Green(pivot) == Blue(pivot)) << "grey pivot";
    int left = v.width, right = -1;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x) {
            // The pivot pixel would otherwise pull left to 0 and hide where the triangle begins.
            if (x == 0 && y == 4) continue;
            if (v.Colour(x, y) != 0) left = std::min(left, x), right = std::max(right, x);
        }
    // With the pivot at column 0, these columns are also the triangle's distance from it: 88 to
    // 100 pixels.
    EXPECT_EQ(left, 88);
    EXPECT_EQ(right, 100);
    EXPECT_NE(v.Colour(100, 4), 0u) << "the tip";
    const uint32_t body = v.Colour(92, 4);
    EXPECT_GT(Red(body), 180);
    EXPECT_GT(Green(body), 120);
    EXPECT_LT(Blue(body), 80) << "yellow";
}

TEST_F(DialImageTest, OffFlagShowsARedBandAndItsHiddenStateNothing) {
    const DibView shown = Bitmap(8195);
    // The six columns at the left edge are black from top to bottom, so the face shows through
    // there.
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(shown.Colour(x, y), 0u) << x << "," << y;
    EXPECT_EQ(shown.Colour(6, 0), 0u) << "the slants leave the top left corner black";
    const uint32_t band = shown.Colour(60, 26);
    EXPECT_GT(Red(band), 120);
    EXPECT_LT(Green(band), 60);
    int white = 0;
    // Each comparison adds 1 or 0, so this counts the pixels that are nearly white.
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) white += Luma(shown.Colour(x, y)) > 220;
    EXPECT_GT(white, 30) << "the word OFF in white";

    const DibView hidden = Bitmap(8198);
    for (int y = 0; y < hidden.height; ++y)
        for (int x = 0; x < hidden.width; ++x) {
            const uint32_t c = hidden.Colour(x, y);
            // In a bitmap 68 wide these are the last three pixels of the top row. They are the
            // only ones not pure black, so the hidden state still draws three very dark pixels.
            if (y == 0 && x >= 65) {
                EXPECT_NE(c, 0u) << x;
                EXPECT_LT(Red(c), 32) << "nearly black";
                EXPECT_GT(Red(c), Green(c)) << "dark red";
                EXPECT_GT(Red(c), Blue(c)) << "dark red";
            } else {
                ASSERT_EQ(c, 0u) << x << "," << y;
            }
        }
}

// Finds `text` as a UTF-16 string in `bytes`.
bool HasUtf16(const uint8_t* bytes, size_t size, const char* text) {
    std::string wide;
    // Following each ASCII character with a zero byte gives UTF-16 in little-endian order. No
    // terminator is added, so text that begins or lies within a longer string is found too.
    for (const char* p = text; *p; ++p) wide += *p, wide += '\0';
    // std::search answers the end of the range when there is no match.
    return std::search(bytes, bytes + size, wide.begin(), wide.end()) != bytes + size;
}

TEST_F(DialImageTest, VersionBlockNamesTheGauge) {
    HRSRC found = FindResourceA(module.handle(), MAKEINTRESOURCEA(1), RT_VERSION);
    ASSERT_NE(found, nullptr);
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module.handle(), found)));
    const size_t size = SizeofResource(module.handle(), found);
    ASSERT_NE(bytes, nullptr);
    // The bytes of 0xFEEF04BD in little-endian order, as they lie in the resource.
    const uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE};
    const uint8_t* fixed = std::search(bytes, bytes + size, signature, signature + 4);
    // Covers a missing signature as well: the search then answers the end, and 52 bytes past it is
    // out of range. The copy below needs those 52 bytes, 13 words of 4.
    ASSERT_LE(fixed + 52, bytes + size) << "fixed part present";
    uint32_t words[13];
    // Copied out because the search may stop at any byte, while reading words in place would need
    // them aligned.
    std::memcpy(words, fixed, sizeof words);
    const uint32_t expected[13] = {0xFEEF04BD, 0x10000, 0x10000, 0, 0x10000, 0, 0x3F, 0, 0x10004, 1, 0, 0, 0};
    // Starts at 1, since word 0 is the signature that the search has already matched.
    for (int i = 1; i < 13; ++i) EXPECT_EQ(words[i], expected[i]) << "fixed part word " << i;
    for (const char* text : {"040904b0", "FileDescription", "Flight Simulator Gauge", "FileVersion", "1.0.0",
                             "ProductVersion", "ProductName", "airspeed / mach gauge", "Translation"})
        EXPECT_TRUE(HasUtf16(bytes, size, text)) << text;
}

}  // namespace
