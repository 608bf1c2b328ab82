// The video's colour conversion: standard video-range values, odd sides,
// and a frame converted only where it changed reads as one converted whole.
#include "host/flight/yuv_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Planes {
    int width, height;
    std::vector<uint8_t> y, u, v;
    Planes(int w, int h) : width(w), height(h), y(w * h), u(w * h / 4), v(w * h / 4) {}
};

void Convert(YuvPicture& picture, const std::vector<uint32_t>& frame, int width, Planes* out) {
    picture.Convert(reinterpret_cast<const uint8_t*>(frame.data()), width * 4, out->y.data(), out->width,
                    out->u.data(), out->width / 2, out->v.data(), out->width / 2);
}

TEST(YuvPicture, ColoursTakeTheirVideoRangeValues) {
    struct Case {
        uint32_t rgb;
        int y, u, v;
    };
    const Case cases[] = {{0xFFFFFF, 235, 128, 128}, {0x000000, 16, 128, 128}, {0xFF0000, 82, 90, 240},
                          {0x00FF00, 145, 54, 34},   {0x0000FF, 41, 240, 110}};
    for (const Case& c : cases) {
        YuvPicture picture(2, 2);
        Planes out(2, 2);
        Convert(picture, std::vector<uint32_t>(4, 0xFF000000 | c.rgb), 2, &out);
        // Integer weights: within one step of the exact values.
        EXPECT_NEAR(out.y[0], c.y, 1) << std::hex << c.rgb;
        EXPECT_NEAR(out.u[0], c.u, 1) << std::hex << c.rgb;
        EXPECT_NEAR(out.v[0], c.v, 1) << std::hex << c.rgb;
    }
}

// A 7 x 5 frame (planes of 8 x 6), changed in a few pixels at a time,
// including the last column and row, which the padding repeats.
TEST(YuvPicture, ConvertingOnlyTheChangesGivesTheWholeConversion) {
    const int w = 7, h = 5;
    std::vector<uint32_t> frame(w * h);
    for (int i = 0; i < w * h; ++i) frame[i] = 0xFF000000 | (i * 0x0A1B2C);
    YuvPicture kept(w, h);
    Planes kept_out(8, 6);
    ASSERT_EQ(kept.width(), 8);
    ASSERT_EQ(kept.height(), 6);
    Convert(kept, frame, w, &kept_out);
    EXPECT_EQ(kept_out.y[7], kept_out.y[6]) << "the last column repeated";
    EXPECT_EQ(kept_out.y[5 * 8 + 3], kept_out.y[4 * 8 + 3]) << "the last row repeated";
    const int changes[][2] = {{0, 0}, {6, 0}, {3, 2}, {6, 4}, {0, 4}, {5, 1}};
    for (const auto& at : changes) {
        frame[at[1] * w + at[0]] ^= 0x00C0FFEE;
        Convert(kept, frame, w, &kept_out);
        YuvPicture fresh(w, h);
        Planes fresh_out(8, 6);
        Convert(fresh, frame, w, &fresh_out);
        EXPECT_EQ(kept_out.y, fresh_out.y) << at[0] << "," << at[1];
        EXPECT_EQ(kept_out.u, fresh_out.u) << at[0] << "," << at[1];
        EXPECT_EQ(kept_out.v, fresh_out.v) << at[0] << "," << at[1];
    }
}

}  // namespace
