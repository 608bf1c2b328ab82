// The frame's pixels reach the page as R, G, B, A bytes, opaque, whatever the
// count (the vector path takes four at a time, the rest one by one).
#include <gtest/gtest.h>

#include <vector>

#include "host/preview/argb_to_rgba.h"

TEST(ArgbToRgba, EveryCountGivesRedGreenBlueThenOpaque) {
    for (int count : {0, 1, 3, 4, 5, 8, 11}) {
        std::vector<uint32_t> argb(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) argb[i] = 0x80000000u | (0x10u + i) << 16 | (0x40u + i) << 8 | (0x90u + i);
        std::vector<uint8_t> rgba(static_cast<size_t>(count) * 4 + 4, 0xEE);  // one pixel past the end
        ArgbToRgba(argb.data(), rgba.data(), count);
        for (int i = 0; i < count; ++i) {
            const std::vector<uint8_t> pixel(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4);
            EXPECT_EQ(pixel, (std::vector<uint8_t>{uint8_t(0x10 + i), uint8_t(0x40 + i), uint8_t(0x90 + i), 0xFF}))
                << "pixel " << i << " of " << count;
        }
        EXPECT_EQ(rgba[4 * count], 0xEE) << "wrote past " << count << " pixels";
    }
}
