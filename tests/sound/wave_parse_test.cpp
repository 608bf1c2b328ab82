// Walking RIFF images for the format record and the sample data: every case
// runs through the plain walk and the walk bounded by the image's length,
// which must agree on every image that keeps within its own sizes.
#include <gtest/gtest.h>

#include "sound/wav_reader.h"
#include "tests/sound/wave_image.h"

namespace {

// The values are bits that combine with |, and ASK_ALL is 1 + 2 + 4.
enum Ask : unsigned { ASK_FORMAT = 1, ASK_DATA = 2, ASK_SIZE = 4, ASK_ALL = 7, ASK_NONE = 0 };

// No offset into an image is negative, so -1 cannot be mistaken for a find, not even one at offset
// 0.
constexpr long kNull = -1;

// What the out-locations hold after a call: offsets into the image, or kNull.
struct Found {
    int result;
    long format;
    long data;
    uint32_t size;
    // EXPECT_EQ compares whole records with this, so a case fails on a wrong leftover value as
    // well as on a wrong result.
    bool operator==(const Found& o) const {
        return result == o.result && format == o.format && data == o.data && size == o.size;
    }
};

// GoogleTest prints a failed comparison through this operator; without it the record would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << "{result " << f.result << ", format " << f.format << ", data " << f.data << ", size " << f.size
               << "}";
}

// The pointer must be null or point into this same image, because a difference between separate
// allocations has no meaning.
long OffsetIn(const std::vector<uint8_t>& image, const void* p) {
    return p == nullptr ? kNull : static_cast<const uint8_t*>(p) - image.data();
}

// Runs one walk with the asked out-locations, each filled with a non-zero
// value first so that the initial clearing shows. Absent ones read as kNull/0.
template <typename Walk>
Found Run(const std::vector<uint8_t>& image, unsigned ask, Walk walk) {
    const void* format = reinterpret_cast<const void*>(0x10);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(0x20);
    uint32_t size = 0xDEAD;
    // A null argument is how a caller leaves something out, and it also changes where the walk
    // stops: STOP with only the format asked returns at the first chunk.
    int result = walk(image.data(), (ask & ASK_FORMAT) ? &format : nullptr, (ask & ASK_DATA) ? &data : nullptr,
                      (ask & ASK_SIZE) ? &size : nullptr);
    return {result, (ask & ASK_FORMAT) ? OffsetIn(image, format) : kNull,
            (ask & ASK_DATA) ? OffsetIn(image, data) : kNull, (ask & ASK_SIZE) ? size : 0};
}

Found Plain(const std::vector<uint8_t>& image, unsigned ask) { return Run(image, ask, ParseWave); }

Found Bounded(const std::vector<uint8_t>& image, unsigned ask, size_t length) {
    // The lambda carries the length along, so the bounded walk fits the four-argument call that
    // Run makes.
    return Run(image, ask, [length](const uint8_t* at, const void** f, const uint8_t** d, uint32_t* s) {
        return ParseWaveBounded(at, static_cast<uint32_t>(length), f, d, s);
    });
}

// The image is taken by value, so the caller's copy stays as it was and one base image can serve
// many cases. Only the size field changes, not the number of bytes.
std::vector<uint8_t> WithRiffSize(std::vector<uint8_t> image, uint32_t riff_size) {
    WriteLe32At(image, 4, riff_size);
    return image;
}

std::vector<uint8_t> WithWord(std::vector<uint8_t> image, size_t offset, const char* tag) {
    // Reading the four bytes and writing them back in the same byte order keeps them as given. The
    // argument must hold at least four bytes; it can also replace a size field, as the wrapping
    // case below does.
    WriteLe32At(image, offset, ReadLe32At(std::vector<uint8_t>(tag, tag + 4), 0));
    return image;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> image, size_t length) {
    // The length must not exceed the image's size, or resize would add zeros instead of cutting.
    // The size fields keep their old values, so a cut image claims more than it holds.
    image.resize(length);
    image.shrink_to_fit();  // a read past the end is then a read past the allocation
    return image;
}

struct ParseCase {
    const char* what;
    std::vector<uint8_t> image;
    unsigned ask;
    Found expected;
};

TEST(ParseWave, WalksChunksAsAsked) {
    const std::vector<uint8_t> stop = BuildStopImage();
    // Expected offsets point at chunk bodies: 12 bytes of RIFF header and 8 of chunk header put
    // the first at 20, and a 16-byte fmt body puts the next at 20 + 16 + 8 = 44. With a 5-byte
    // LIST between them, its body runs from 44 to 49, the pad moves the next header to 50, and the
    // data lies at 58. An empty data chunk completes the search only after fmt; before it, the
    // walk goes on and a later data chunk takes its place. A result of 0 can still leave partial
    // finds behind.
    const ParseCase cases[] = {
        {"the STOP image", stop, ASK_ALL, {1, 20, 44, 13142}},
        {"STOP, data and size only: returns at the data chunk", stop, ASK_DATA | ASK_SIZE, {1, kNull, 44, 13142}},
        {"STOP, format only: returns at the fmt chunk", stop, ASK_FORMAT, {1, 20, kNull, 0}},
        {"STOP, data only", stop, ASK_DATA, {1, kNull, 44, 0}},
        {"STOP cut after its data chunk: the LIST chunk is never read", Cut(stop, 13186), ASK_ALL, {1, 20, 44, 13142}},
        {"STOP cut after its fmt chunk, format only", Cut(stop, 36), ASK_FORMAT, {1, 20, kNull, 0}},
        {"nothing asked: every chunk walked, nothing found", stop, ASK_NONE, {0, kNull, kNull, 0}},
        {"data ahead of fmt: returns at the fmt chunk", BuildRiff({{"data", 100}, {"fmt ", 16}}), ASK_ALL,
         {1, 128, 20, 100}},
        {"a 14-byte fmt chunk is enough", BuildRiff({{"fmt ", 14}, {"data", 10}}), ASK_ALL, {1, 20, 42, 10}},
        {"a 13-byte fmt chunk ends the walk", BuildRiff({{"fmt ", 13}, {"data", 10}}), ASK_ALL,
         {0, kNull, kNull, 0}},
        {"a 13-byte fmt chunk ends the walk even with a good one after it",
         BuildRiff({{"fmt ", 13}, {"fmt ", 16}, {"data", 10}}), ASK_ALL, {0, kNull, kNull, 0}},
        {"a 13-byte fmt chunk after the data: the data stays found",
         BuildRiff({{"data", 10}, {"fmt ", 13}, {"fmt ", 16}}), ASK_ALL, {0, kNull, 20, 10}},
        {"a 13-byte fmt chunk is not tested when the format is not asked",
         BuildRiff({{"fmt ", 13}, {"data", 10}}), ASK_DATA | ASK_SIZE, {1, kNull, 42, 10}},
        {"a second fmt chunk is ignored", BuildRiff({{"fmt ", 16}, {"fmt ", 3}, {"data", 10}}), ASK_ALL,
         {1, 20, 56, 10}},
        {"a second data chunk is ignored", BuildRiff({{"data", 10}, {"data", 20}, {"fmt ", 16}}), ASK_ALL,
         {1, 66, 20, 10}},
        {"an empty data chunk after fmt counts", BuildRiff({{"fmt ", 16}, {"data", 0}}), ASK_ALL, {1, 20, 44, 0}},
        {"an empty data chunk is replaced by a later one",
         BuildRiff({{"data", 0}, {"fmt ", 16}, {"data", 100}}), ASK_ALL, {1, 28, 52, 100}},
        {"an empty data chunk, then fmt, then nothing", BuildRiff({{"data", 0}, {"fmt ", 16}}), ASK_ALL,
         {0, 28, 20, 0}},
        {"an odd chunk is followed by a pad byte", BuildRiff({{"fmt ", 16}, {"LIST", 5}, {"data", 10}}), ASK_ALL,
         {1, 20, 58, 10}},
        {"an odd fmt chunk is followed by a pad byte", BuildRiff({{"fmt ", 17}, {"data", 10}}), ASK_ALL,
         {1, 20, 46, 10}},
        {"other chunks are stepped over", BuildRiff({{"LIST", 30}, {"fact", 4}, {"fmt ", 16}, {"data", 10}}),
         ASK_ALL, {1, 70, 94, 10}},
        {"tags are compared as they stand", BuildRiff({{"FMT ", 16}, {"Data", 10}, {"data", 4}}), ASK_ALL,
         {0, kNull, 62, 4}},
        {"big-endian RIFX is refused", WithWord(stop, 0, "RIFX"), ASK_ALL, {0, kNull, kNull, 0}},
        {"lower-case riff is refused", WithWord(stop, 0, "riff"), ASK_ALL, {0, kNull, kNull, 0}},
        {"a form other than WAVE is refused", BuildRiff({{"fmt ", 16}, {"data", 10}}, "AVI "), ASK_ALL,
         {0, kNull, kNull, 0}},
        {"RIFF size 4: no chunk is visited", WithRiffSize(stop, 4), ASK_ALL, {0, kNull, kNull, 0}},
        {"RIFF size 0: no chunk is visited", WithRiffSize(stop, 0), ASK_ALL, {0, kNull, kNull, 0}},
        {"a chunk at the RIFF end is not read, though the image goes on",
         WithRiffSize(BuildRiff({{"fmt ", 16}, {"data", 10}}), 4 + 24), ASK_ALL, {0, 20, kNull, 0}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(Plain(c.image, c.ask), c.expected) << c.what;
        // Giving the image's full length must change nothing, even for the cut images, whose RIFF
        // size reaches past their end: both walks return before the cut.
        EXPECT_EQ(Bounded(c.image, c.ask, c.image.size()), c.expected) << c.what << " (bounded)";
    }
}

TEST(ParseWave, NullImageFindsNothing) {
    // A non-null start value proves that the location is cleared even when there is no image to
    // walk.
    const void* format = &format;
    EXPECT_EQ(ParseWave(nullptr, &format, nullptr, nullptr), 0);
    EXPECT_EQ(format, nullptr);
    format = &format;
    // The length of 100 claims bytes that a null image does not have, so null has to be handled
    // before anything is read.
    EXPECT_EQ(ParseWaveBounded(nullptr, 100, &format, nullptr, nullptr), 0);
    EXPECT_EQ(format, nullptr);
}

struct BoundedCase {
    const char* what;
    std::vector<uint8_t> image;
    size_t length;
};

// Images whose sizes claim more than the bounds hold: the bounded walk
// refuses them without reading past either bound.
TEST(ParseWaveBounded, RefusesChunksThatCrossABound) {
    const std::vector<uint8_t> stop = BuildStopImage();
    // Here fmt takes bytes 12 to 36, the data header 36 to 44 and the data body 44 to 144. A RIFF
    // size of 32 ends at 8 + 32 = 40, inside the data header, and one of 86 ends at 94, inside the
    // body.
    const std::vector<uint8_t> pair = BuildRiff({{"fmt ", 16}, {"data", 100}});
    // In the wrapping case the fmt size becomes 0xFFFFFFFF, and 20 + 0xFFFFFFFF is 19 in 32 bits:
    // a walk that added before comparing would move backwards and not see the crossing.
    const BoundedCase cases[] = {
        {"shorter than the RIFF header", Cut(stop, 11), 11},
        {"a chunk header crossing the RIFF end", WithRiffSize(pair, 4 + 24 + 4), pair.size()},
        {"a chunk body crossing the RIFF end", WithRiffSize(pair, 4 + 24 + 8 + 50), pair.size()},
        {"a RIFF size of 5 leaves no room for a chunk header", WithRiffSize(stop, 5), stop.size()},
        {"a chunk header crossing the length", Cut(pair, 40), 40},
        {"a data body crossing the length", Cut(stop, 1000), 1000},
        {"a fmt body crossing the length", Cut(stop, 30), 30},
        {"a chunk size that would wrap the position", WithWord(pair, 16, "\xFF\xFF\xFF\xFF"), pair.size()},
        {"a RIFF size beyond the length, nothing found before the length",
         WithRiffSize(BuildRiff({{"LIST", 8}}), 0xFFFFFFF0u), 28},
    };
    // Without the format asked, the fmt chunk is only stepped over, so its size has to be held to
    // the bounds on that path too. Only the result is compared; what a refused walk leaves in the
    // locations is not fixed here.
    for (const BoundedCase& c : cases)
        for (unsigned ask : {unsigned{ASK_ALL}, unsigned{ASK_DATA | ASK_SIZE}})
            EXPECT_EQ(Bounded(c.image, ask, c.length).result, 0) << c.what << ", asking " << ask;
}

TEST(ParseWaveBounded, AcceptsWhatItFindsBeforeABound) {
    // The walk stops as soon as all is found; what lies beyond is not judged.
    std::vector<uint8_t> pair = BuildRiff({{"fmt ", 16}, {"data", 100}, {"LIST", 4}});
    // The LIST header starts at 144, so this is its size field. The walk has found everything at
    // the data chunk and returns before reading it.
    WriteLe32At(pair, 148, 0xFFFFFFFFu);
    EXPECT_EQ(Bounded(pair, ASK_ALL, pair.size()), (Found{1, 20, 44, 100}));
    // Adding 8 to this RIFF size in 32 bits would wrap to 7, ahead of the first chunk at 12, and a
    // walk using that end would find nothing.
    const std::vector<uint8_t> huge = WithRiffSize(BuildStopImage(), 0xFFFFFFFFu);
    EXPECT_EQ(Bounded(huge, ASK_ALL, huge.size()), (Found{1, 20, 44, 13142}));
}

}  // namespace
