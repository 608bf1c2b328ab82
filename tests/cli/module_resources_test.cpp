// What `info` says of a module's WAV resource is what the modules find in
// it: the same walk, so the first "fmt " and the first "data" with samples
// count, and a chunk that runs past the image ends the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/little_endian.h"
#include "host/cli/module_resources.h"

namespace {

// Builds WAV images in memory and checks what DescribeWave reports of each. Format makes the body
// of a "fmt " chunk, Riff lays the chunks out in the order given behind a RIFF header, and the
// test's table pairs each image with its expected values, all zeros where no playable sound is
// found.
struct Chunk {
    const char* tag;
    std::vector<uint8_t> body;
    uint32_t claimed = 0;  // a size other than the body's, when not 0
};

std::vector<uint8_t> Format(uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> body;
    // Bytes per sample frame: 2 channels of 16 bits give 4, so at 22050 Hz the byte rate below is
    // 88200.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    AppendLe16(body, 1);
    AppendLe16(body, channels);
    AppendLe32(body, rate);
    AppendLe32(body, rate * align);
    AppendLe16(body, align);
    AppendLe16(body, bits);
    return body;
}

std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> inside = {'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        inside.insert(inside.end(), c.tag, c.tag + 4);
        // A false claim changes only this field; the bytes that follow are still the real body.
        AppendLe32(inside, c.claimed ? c.claimed : static_cast<uint32_t>(c.body.size()));
        inside.insert(inside.end(), c.body.begin(), c.body.end());
        // RIFF chunks start on even offsets, and the pad byte is not counted in the chunk's size.
        // The 11025-byte samples and the 3-byte LIST both need it, or the next tag would be read
        // one byte early.
        if (c.body.size() % 2) inside.push_back(0);
    }
    std::vector<uint8_t> image = {'R', 'I', 'F', 'F'};
    AppendLe32(image, static_cast<uint32_t>(inside.size()));
    image.insert(image.end(), inside.begin(), inside.end());
    return image;
}

TEST(DescribeWave, SaysWhatTheModulesPlay) {
    // At one byte per frame, 11025 bytes at 11025 Hz last exactly 1.0 second.
    const std::vector<uint8_t> second(11025, 0x80), none;
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        uint32_t rate;
        uint16_t channels, bits;
        double seconds;
    };
    const Case cases[] = {
        {"plain", Riff({{"fmt ", Format(1, 11025, 8)}, {"data", second}}), 11025, 1, 8, 1.0},
        {"data before fmt", Riff({{"data", second}, {"LIST", {1, 2, 3}}, {"fmt ", Format(1, 11025, 8)}}), 11025, 1, 8,
         1.0},
        {"a second fmt after the data", Riff({{"fmt ", Format(1, 11025, 8)}, {"data", second},
                                              {"fmt ", Format(2, 22050, 16)}}),
         11025, 1, 8, 1.0},
        {"an empty data chunk after the samples", Riff({{"fmt ", Format(1, 11025, 8)}, {"data", second},
                                                        {"data", none}}),
         11025, 1, 8, 1.0},
        {"data claiming more than the image", Riff({{"fmt ", Format(1, 11025, 8)}, {"data", {1, 2}, 11025}}), 0, 0, 0,
         0},
        {"not RIFF", std::vector<uint8_t>(64, 'x'), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SoundInfo sound = DescribeWave("STOP", c.image);
        // The name is expected back even when the image yields no sound.
        EXPECT_EQ(sound.name, "STOP");
        EXPECT_EQ(sound.sample_rate, c.rate) << c.what;
        EXPECT_EQ(sound.channels, c.channels) << c.what;
        EXPECT_EQ(sound.bits_per_sample, c.bits) << c.what;
        EXPECT_DOUBLE_EQ(sound.seconds, c.seconds) << c.what;
    }
}

}  // namespace
