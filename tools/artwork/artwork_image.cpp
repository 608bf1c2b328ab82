/*
 * Turns a cairo surface into RGB pixels, reduces them to a palette, and writes pixels out as DIB,
 * BMP or PNG. FromCairo's result suits Quantize, EncodeDib24 and WritePng; Quantize's goes to
 * EncodeDib8 or back to RGB through Expand, and WriteBmp takes the bytes of either encoder. Pixel
 * value 0 means transparent, so Quantize keeps it out of the colour boxes and reserves index 0 for
 * it. The write functions end the process on failure, so callers have no error to handle.
 */
#include "tools/artwork/artwork_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include "encoding/little_endian.h"


namespace {


// The fields follow the fixed order and widths of BITMAPINFOHEADER and add up to the 40 bytes
// stated first. WriteBmp relies on this order when it reads the bit depth at offset 14.
std::vector<uint8_t> InfoHeader(int width, int height, int bits, uint32_t image_size, uint32_t colours) {
    std::vector<uint8_t> out;
    AppendLe32(out, 40);
    AppendLe32(out, static_cast<uint32_t>(width));
    AppendLe32(out, static_cast<uint32_t>(height));  // positive: rows stored bottom-up
    AppendLe16(out, 1);
    AppendLe16(out, static_cast<uint32_t>(bits));
    AppendLe32(out, 0);  // no compression
    AppendLe32(out, image_size);
    AppendLe32(out, 0);
    AppendLe32(out, 0);
    AppendLe32(out, colours);
    AppendLe32(out, colours);
    return out;
}

// Channel 0 is red, 1 green and 2 blue: for 0x204060, i = 1 shifts by 8 and gives 0x40.
int Channel(uint32_t c, int i) { return (c >> (16 - 8 * i)) & 0xFF; }

struct Box {
    std::vector<std::pair<uint32_t, uint32_t>> colours;  // colour, count
    // Returns the channel with the largest spread and stores the spread in `range`. The strict
    // comparison keeps the lower channel on a tie, and a box of one colour gives channel 0 with
    // range 0.
    int Widest(int* range) const {
        int best = 0;
        *range = -1;
        for (int ch = 0; ch < 3; ++ch) {
            int lo = 255, hi = 0;
            for (auto& c : colours) {
                lo = std::min(lo, Channel(c.first, ch));
                hi = std::max(hi, Channel(c.first, ch));
            }
            if (hi - lo > *range) {
                *range = hi - lo;
                best = ch;
            }
        }
        return best;
    }
    // Mean of each channel weighted by pixel count, rounded by adding 0.5: reds 10 (three pixels)
    // and 20 (one) give 50 / 4 = 12.5, so 13. The box must not be empty, or the division is 0 / 0.
    uint32_t Average() const {
        double sum[3] = {0, 0, 0}, weight = 0;
        for (auto& c : colours) {
            for (int ch = 0; ch < 3; ++ch) sum[ch] += Channel(c.first, ch) * double(c.second);
            weight += c.second;
        }
        uint32_t out = Rgb(int(sum[0] / weight + 0.5), int(sum[1] / weight + 0.5), int(sum[2] / weight + 0.5));
        return out == 0 ? Rgb(1, 1, 1) : out;  // only index 0 may be pure black
    }
};

}  // namespace

RgbImage FromCairo(cairo_surface_t* surface) {
    // Finishes pending drawing, so that the memory read below holds the final pixels.
    cairo_surface_flush(surface);
    RgbImage image;
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        // Rows may be padded, so the stride in bytes locates them, not the width. Each pixel is
        // one native-endian word with alpha in its top byte: half-transparent white, 0x80808080,
        // becomes 0x808080.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        // Premultiplied ARGB over black is just the colour channels.
        for (int x = 0; x < image.width; ++x) image.at(x, y) = row[x] & 0xFFFFFF;
    }
    return image;
}

// Works on distinct colours with their counts. An image with at most 255 colours besides black
// ends with one colour per box and loses nothing.
PaletteImage Quantize(const RgbImage& image) {
    std::unordered_map<uint32_t, uint32_t> counts;
    for (uint32_t c : image.pixels)
        if (c != 0) ++counts[c];
    std::vector<Box> boxes(1);
    for (auto& c : counts) boxes[0].colours.push_back(c);
    // An all-black image must leave no box, since Average cannot take an empty one.
    if (boxes[0].colours.empty()) boxes.clear();
    // Split the box with the widest channel range until there are 255.
    while (boxes.size() < 255) {
        int best = -1, best_range = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            int range;
            boxes[i].Widest(&range);
            if (boxes[i].colours.size() > 1 && range > best_range) {
                best_range = range;
                best = static_cast<int>(i);
            }
        }
        // No box holds two different colours any more, so further splitting is impossible.
        if (best < 0) break;
        // This reference is valid only up to the push_back below, which may move the boxes.
        Box& box = boxes[best];
        int range;
        int ch = box.Widest(&range);
        std::sort(box.colours.begin(), box.colours.end(),
                  [ch](auto& a, auto& b) { return Channel(a.first, ch) < Channel(b.first, ch); });
        // Cuts where the lower part first holds half of the pixels: counts 5, 1, 1, 1 total 8, and
        // 5 * 2 >= 8 cuts after the first colour. Starting at 1 and stopping before the last
        // colour keeps both parts non-empty.
        uint64_t total = 0, half = 0;
        for (auto& c : box.colours) total += c.second;
        size_t split = 1;
        for (size_t i = 0; i + 1 < box.colours.size(); ++i) {
            half += box.colours[i].second;
            split = i + 1;
            if (half * 2 >= total) break;
        }
        Box upper;
        upper.colours.assign(box.colours.begin() + split, box.colours.end());
        box.colours.resize(split);
        boxes.push_back(std::move(upper));
    }
    PaletteImage out;
    out.width = image.width;
    out.height = image.height;
    std::unordered_map<uint32_t, uint8_t> index_of;
    // Box i becomes entry i + 1, so palette[0] keeps its initial 0 and the highest index, 255,
    // still fits a byte.
    for (size_t i = 0; i < boxes.size(); ++i) {
        out.palette[i + 1] = boxes[i].Average();
        for (auto& c : boxes[i].colours) index_of[c.first] = static_cast<uint8_t>(i + 1);
    }
    // Unused entries repeat the last colour, so that none of them is pure black.
    for (size_t i = boxes.size() + 1; i < 256; ++i) out.palette[i] = boxes.empty() ? Rgb(1, 1, 1) : out.palette[boxes.size()];
    out.indices.resize(image.pixels.size());
    // Every non-black pixel was counted above, so its lookup finds an existing index.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        out.indices[i] = image.pixels[i] == 0 ? 0 : index_of[image.pixels[i]];
    return out;
}

RgbImage Expand(const PaletteImage& image) {
    RgbImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(image.indices.size());
    for (size_t i = 0; i < image.indices.size(); ++i) out.pixels[i] = image.palette[image.indices[i]];
    return out;
}

std::vector<uint8_t> EncodeDib8(const PaletteImage& image) {
    // Rounds up to a multiple of 4: width 5 gives 8, so three zero bytes end each row.
    const int row = (image.width + 3) & ~3;
    std::vector<uint8_t> out = InfoHeader(image.width, image.height, 8, static_cast<uint32_t>(row * image.height), 256);
    // Entries are stored as blue, green, red and a reserved zero.
    for (uint32_t c : image.palette) {
        out.push_back(c & 0xFF);
        out.push_back((c >> 8) & 0xFF);
        out.push_back((c >> 16) & 0xFF);
        out.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        const uint8_t* src = &image.indices[static_cast<size_t>(y) * image.width];
        out.insert(out.end(), src, src + image.width);
        out.insert(out.end(), row - image.width, 0);
    }
    return out;
}

std::vector<uint8_t> EncodeDib24(const RgbImage& image) {
    // Width 5 needs 15 bytes, which round up to 16.
    const int row = (image.width * 3 + 3) & ~3;
    std::vector<uint8_t> out = InfoHeader(image.width, image.height, 24, static_cast<uint32_t>(row * image.height), 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t c = image.at(x, y);
            out.push_back(c & 0xFF);
            out.push_back((c >> 8) & 0xFF);
            out.push_back((c >> 16) & 0xFF);
        }
        out.insert(out.end(), row - image.width * 3, 0);
    }
    return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // The close is checked too, because buffered bytes may fail to reach the disk only then.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "error: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void WriteBmp(const std::string& path, const std::vector<uint8_t>& dib) {
    // Byte 14 is the low byte of the bit depth; at 8 bits a palette of 256 * 4 bytes precedes the
    // pixels.
    const uint32_t palette_bytes = dib[14] == 8 ? 1024 : 0;
    std::vector<uint8_t> file = {'B', 'M'};
    AppendLe32(file, static_cast<uint32_t>(14 + dib.size()));
    AppendLe32(file, 0);
    // Offset of the pixels in the file: 1078 with a palette, 54 without.
    AppendLe32(file, 14 + 40 + palette_bytes);
    file.insert(file.end(), dib.begin(), dib.end());
    WriteBytes(path, file);
}

void WritePng(const std::string& path, const RgbImage& image) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = image.at(x, y);
    // Tells cairo that the pixels were changed directly, before it reads them for the PNG.
    cairo_surface_mark_dirty(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
        std::exit(1);
    }
}
