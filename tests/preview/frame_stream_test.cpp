// The frame stream's messages: the changed rectangle found between two
// pictures, and the bytes the page decodes.
#include <gtest/gtest.h>

#include "host/preview/frame_stream.h"
#include "encoding/little_endian.h"

namespace {

PreviewFrame Blank(int width, int height) {
    PreviewFrame frame;
    frame.width = width;
    frame.height = height;
    // All bytes start at 0, alpha included. The casts keep the product in size_t.
    frame.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return frame;
}

// Sets channel `channel` of pixel (x, y) to `value`.
void Poke(PreviewFrame* frame, int x, int y, int channel, uint8_t value) {
    // On a picture 8 wide, channel 0 of (3, 2) is byte (2 * 8 + 3) * 4 = 76. The point isn't
    // checked against the size.
    frame->rgba[(static_cast<size_t>(y) * static_cast<size_t>(frame->width) + static_cast<size_t>(x)) * 4 +
                static_cast<size_t>(channel)] = value;
}

struct Change {
    int x, y, channel;
};

struct RectCase {
    const char* what;
    std::vector<Change> changes;
    std::vector<FrameRect> expected;  // bands of 4 rows: rows 0-3 and 4-5
};

TEST(FrameStream, TheChangedRectanglesHoldEveryChangedPixelBandByBand) {
    // Each band gives one box round its changed pixels as {x, y, width, height}, and a band
    // without changes gives none. In the diagonal, (1,1) and (3,3) make {1,1,3,3}, while (5,4) and
    // (7,5) fall in the second band and make {5,4,3,2}.
    const RectCase cases[] = {
        {"nothing changed", {}, {}},
        {"one pixel", {{3, 2, 0}}, {{3, 2, 1, 1}}},
        {"only the alpha byte", {{0, 0, 3}}, {{0, 0, 1, 1}}},
        {"two pixels in one band", {{1, 3, 2}, {6, 1, 1}}, {{1, 1, 6, 3}}},
        {"a diagonal across both bands", {{1, 1, 0}, {3, 3, 0}, {5, 4, 0}, {7, 5, 0}},
         {{1, 1, 3, 3}, {5, 4, 3, 2}}},
        {"the last pixel", {{7, 5, 0}}, {{7, 5, 1, 1}}},
        {"a whole row", {{0, 3, 0}, {7, 3, 0}}, {{0, 3, 8, 1}}},
    };
    const PreviewFrame before = Blank(8, 6);
    for (const RectCase& c : cases) {
        PreviewFrame after = before;
        for (const Change& change : c.changes) Poke(&after, change.x, change.y, change.channel, 200);
        EXPECT_EQ(ChangedRects(before, after, 4), c.expected) << c.what;
    }
}

TEST(FrameStream, OnlyThePartKnownToHaveChangedIsCompared) {
    const PreviewFrame before = Blank(8, 6);
    PreviewFrame after = before;
    Poke(&after, 0, 0, 0, 200);  // outside the part named: not looked at
    // The part covers columns 2-7 and rows 2-5. Were bands counted from its top row, this pixel
    // and the next would share one and come back as {5,3,2,2}.
    Poke(&after, 5, 3, 1, 200);
    Poke(&after, 6, 4, 1, 200);
    // Bands keep their rows (0-3, 4-5) whatever part is compared.
    EXPECT_EQ(ChangedRects(before, after, FrameRect{2, 2, 6, 4}, 4),
              (std::vector<FrameRect>{{5, 3, 1, 1}, {6, 4, 1, 1}}));
    EXPECT_TRUE(ChangedRects(before, after, FrameRect{1, 1, 2, 2}, 4).empty());
    EXPECT_TRUE(ChangedRects(before, after, FrameRect{}, 4).empty());
}

TEST(FrameStream, TheHistoryOfChangesTellsWhatChangedSinceAPicture) {
    FrameChanges changes;
    for (uint64_t n = 1; n <= 40; ++n) changes.Add(n, FrameRect{int(n), 10, 2, 1});
    changes.Add(41, FrameRect{});  // a picture like the one before
    struct Case {
        const char* what;
        uint64_t held, number;
        bool known;
        FrameRect box;
    };
    // Since joins the boxes of the pictures after `held` up to `number`: 35 to 38 joins x = 36, 37
    // and 38, each 2 wide, into columns 36-39, width 4. From 9 to 41 takes the 32 entries 10 to
    // 41; from 8, picture 9 would be needed too and is no longer kept.
    const Case cases[] = {
        {"the picture before", 39, 40, true, {40, 10, 2, 1}},
        {"several pictures", 35, 38, true, {36, 10, 4, 1}},
        {"an unchanged picture adds nothing", 40, 41, true, {}},
        {"the newest held already", 41, 41, true, {}},
        {"the oldest still kept", 9, 41, true, {10, 10, 32, 1}},
        {"older than the history", 8, 41, false, {}},
        {"no picture held", 0, 41, false, {}},
    };
    for (const Case& c : cases) {
        // Starts as no real box, so a known answer with nothing changed must still write the empty
        // one.
        FrameRect box{-1, -1, -1, -1};
        EXPECT_EQ(changes.Since(c.held, c.number, &box), c.known) << c.what;
        if (c.known) {
            EXPECT_EQ(box, c.box) << c.what;
        }
    }
}

TEST(FrameStream, APictureOfAnotherSizeIsSentWhole) {
    // 8 by 6 and 6 by 8 fill buffers of equal length, so the sizes themselves have to be compared.
    EXPECT_EQ(ChangedRects(Blank(8, 6), Blank(6, 8)), (std::vector<FrameRect>{{0, 0, 6, 8}}));
    EXPECT_EQ(ChangedRects(PreviewFrame{}, Blank(3, 2)), (std::vector<FrameRect>{{0, 0, 3, 2}}));
}

TEST(FrameStream, AMessageCarriesItsHeaderAndTheRectanglesRows) {
    PreviewFrame frame = Blank(300, 5);
    for (size_t i = 0; i < frame.rgba.size(); ++i) frame.rgba[i] = static_cast<uint8_t>(i * 7);
    // 290 and the width 300 don't fit one byte, so both bytes of those fields are tested.
    const FrameRect rect{290, 1, 3, 2};
    std::string message = "kept";
    AppendFrameMessage(0x100000002ull, frame, rect, &message);
    ASSERT_EQ(message.substr(0, 4), "kept") << "appended, not replaced";
    message.erase(0, 4);
    ASSERT_EQ(message.size(), kFrameMessageHeader + 3 * 2 * 4);
    // The length leaves out its own four bytes: 20 of header and 24 of pixels give 40.
    EXPECT_EQ(ReadLe32At(message, 0), message.size() - 4);
    EXPECT_EQ(ReadLe32At(message, 4), 2u) << "the frame number's low 32 bits";
    const uint32_t header[] = {300, 5, 290, 1, 3, 2};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(ReadLe16At(message, 8 + 2 * i), header[i]) << "field " << i;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3 * 4; ++x) {
            const size_t from = ((static_cast<size_t>(1 + y) * 300 + 290) * 4) + static_cast<size_t>(x);
            EXPECT_EQ(static_cast<uint8_t>(message[kFrameMessageHeader + static_cast<size_t>(y * 12 + x)]),
                      frame.rgba[from])
                << "row " << y << " byte " << x;
        }
    }
}

TEST(FrameStream, AnEmptyRectangleIsAHeaderAlone) {
    std::string message;
    AppendFrameMessage(9, Blank(4, 3), FrameRect{}, &message);
    ASSERT_EQ(message.size(), kFrameMessageHeader);
    // Four bytes of frame number and six 16-bit fields.
    EXPECT_EQ(ReadLe32At(message, 0), 16u);
    EXPECT_EQ(ReadLe32At(message, 4), 9u);
    EXPECT_EQ(ReadLe16At(message, 8), 4u);
    EXPECT_EQ(ReadLe16At(message, 10), 3u);
    EXPECT_EQ(ReadLe16At(message, 16), 0u);
    EXPECT_EQ(ReadLe16At(message, 18), 0u);
}

}  // namespace
