/*
 * Turns uncompressed 8- and 24-bit DIBs into ARGB32 cairo surfaces and answers whether a rectangle
 * of such an image shows or hides anything. DecodeDib checks the header and the data size before
 * it reads a palette entry or pixel, writes the rows top-down into a new surface, then scans that
 * surface block by block to fill the sums. Cover reads those sums through BlockSum, and MayShow
 * and SurelyHides each hand on one half of its answer. The image is filled in after the last
 * check, so a failed decode leaves it as it was.
 */
#include "host/elements/bitmap_image.h"

#include <algorithm>
#include "encoding/little_endian.h"

namespace {


// Opaque colour, or transparent for pure black.
uint32_t Pixel(uint8_t r, uint8_t g, uint8_t b) {
    // Zero is transparent in premultiplied form; the other results have alpha 0xFF, where
    // premultiplied and plain colour are the same.
    if ((r | g | b) == 0) return 0;
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

constexpr int kMaxSide = 4096;

}  // namespace

SurfacePtr NewSurface(int width, int height) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // cairo reports failure by returning a surface in an error state, not null, so the status is
    // what tells.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

SurfacePtr CopySurface(cairo_surface_t* surface) {
    SurfacePtr copy = NewSurface(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(copy.get());
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

bool DecodeDib(const uint8_t* data, size_t size, BitmapImage* image, std::string* error) {
    // The length is tested first, so the header reads below, the last at bytes 32 to 35, stay
    // inside the data.
    if (size < 40 || ReadLe32(data) != 40) {
        *error = "not a device-independent bitmap (expected a 40-byte BITMAPINFOHEADER)";
        return false;
    }
    int32_t width = static_cast<int32_t>(ReadLe32(data + 4));
    int32_t stored_height = static_cast<int32_t>(ReadLe32(data + 8));
    uint16_t planes = ReadLe16(data + 12);
    uint16_t bits = ReadLe16(data + 14);
    uint32_t compression = ReadLe32(data + 16);
    uint32_t colours_used = ReadLe32(data + 32);
    bool bottom_up = stored_height > 0;
    // Widened before negating, since the lowest int32_t has no positive counterpart.
    int64_t height = bottom_up ? stored_height : -static_cast<int64_t>(stored_height);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        *error = "bitmap size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
        return false;
    }
    if (planes != 1 || compression != 0 || (bits != 8 && bits != 24)) {
        *error = "unsupported bitmap format: " + std::to_string(bits) + " bits, compression " +
                 std::to_string(compression) + " (expected uncompressed 8 or 24 bits per pixel)";
        return false;
    }
    size_t palette_entries = bits == 8 ? (colours_used == 0 ? 256 : colours_used) : 0;
    if (palette_entries > 256) {
        *error = "bitmap palette of " + std::to_string(palette_entries) + " colours (at most 256)";
        return false;
    }
    // Stored rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes for 15 of pixels.
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t pixels_at = 40 + palette_entries * 4;
    if (size < pixels_at + stride * static_cast<size_t>(height)) {
        *error = "bitmap data is truncated (" + std::to_string(size) + " bytes for " + std::to_string(width) +
                 " x " + std::to_string(height) + " at " + std::to_string(bits) + " bits)";
        return false;
    }
    SurfacePtr surface = NewSurface(width, static_cast<int>(height));
    if (!surface) {
        *error = "out of memory for a bitmap";
        return false;
    }
    uint32_t palette[256] = {};
    for (size_t i = 0; i < palette_entries; ++i) {
        const uint8_t* q = data + 40 + i * 4;  // RGBQUAD: blue, green, red, reserved
        palette[i] = Pixel(q[2], q[1], q[0]);
    }
    cairo_surface_flush(surface.get());
    uint8_t* out = cairo_image_surface_get_data(surface.get());
    int out_stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // The first stored row of a bottom-up bitmap is its lowest, so with height 10 the top row
        // y = 0 is read from stored row 9.
        const uint8_t* row = data + pixels_at + stride * static_cast<size_t>(bottom_up ? height - 1 - y : y);
        uint32_t* dest = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * out_stride);
        for (int x = 0; x < width; ++x) {
            if (bits == 8) {
                uint8_t index = row[x];
                if (index >= palette_entries) {
                    *error = "bitmap pixel uses colour " + std::to_string(index) + " beyond its palette";
                    return false;
                }
                dest[x] = palette[index];
            } else {
                dest[x] = Pixel(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
            }
        }
    }
    cairo_surface_mark_dirty(surface.get());
    image->width = width;
    image->height = static_cast<int>(height);
    const int B = BitmapImage::kSumBlock;
    image->blocks_x = (width + B - 1) / B;
    image->blocks_y = (static_cast<int>(height) + B - 1) / B;
    size_t w1 = static_cast<size_t>(image->blocks_x) + 1;
    // The extra row and column at index 0 stay zero, so a rectangle touching the top or left edge
    // needs no special case.
    image->sums.assign(w1 * (image->blocks_y + 1), BitmapImage::BlockCounts{});
    for (int by = 0; by < image->blocks_y; ++by) {
        uint32_t visible_run = 0, see_through_run = 0;
        for (int bx = 0; bx < image->blocks_x; ++bx) {
            bool visible = false, see_through = false;
            for (int y = by * B; y < std::min((by + 1) * B, static_cast<int>(height)); ++y) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(out + static_cast<size_t>(y) * out_stride);
                for (int x = bx * B; x < std::min((bx + 1) * B, static_cast<int>(width)); ++x) {
                    visible = visible || row[x] != 0;
                    see_through = see_through || (row[x] >> 24) != 0xFF;
                }
            }
            visible_run += visible;
            see_through_run += see_through;
            size_t at = (by + 1) * w1 + bx + 1;
            // The entry above counts the earlier block rows up to this column; adding this row's
            // run gives the blocks from the top left corner to here.
            image->sums[at].visible = image->sums[at - w1].visible + visible_run;
            image->sums[at].see_through = image->sums[at - w1].see_through + see_through_run;
        }
    }
    image->bits_per_pixel = bits;
    image->surface = std::move(surface);
    return true;
}

namespace {

// Blocks [bx0, bx1) x [by0, by1) counted in the summed-area tables.
BitmapImage::BlockCounts BlockSum(const std::vector<BitmapImage::BlockCounts>& sums, int blocks_x, int bx0, int by0,
                                  int bx1, int by1) {
    // Takes the count up to the far corner, strips the blocks above (b) and to the left (c), and
    // adds back the part taken twice (d). With 3 x 3 visible blocks, the last one alone is 9 - 6 -
    // 6 + 4 = 1; the unsigned wrap-around midway cancels out.
    const size_t w1 = static_cast<size_t>(blocks_x) + 1;
    const BitmapImage::BlockCounts& a = sums[by1 * w1 + bx1];
    const BitmapImage::BlockCounts& b = sums[by0 * w1 + bx1];
    const BitmapImage::BlockCounts& c = sums[by1 * w1 + bx0];
    const BitmapImage::BlockCounts& d = sums[by0 * w1 + bx0];
    return {a.visible - b.visible - c.visible + d.visible, a.see_through - b.see_through - c.see_through + d.see_through};
}

}  // namespace

void BitmapImage::Cover(int x0, int y0, int x1, int y1, bool* may_show, bool* surely_hides) const {
    *may_show = *surely_hides = false;
    // Pixels outside the image show nothing and hide nothing.
    const bool inside = x0 >= 0 && y0 >= 0 && x1 <= width && y1 <= height;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x1 <= x0 || y1 <= y0 || sums.empty()) return;
    // Rounds outward to whole blocks: x0 3 and x1 5 read blocks 1 and 2, which are pixels 2 to 5
    // inclusive. A neighbouring pixel can therefore turn may_show true or surely_hides false, but
    // not the reverse.
    const BlockCounts counts = BlockSum(sums, blocks_x, x0 / kSumBlock, y0 / kSumBlock,
                                        (x1 + kSumBlock - 1) / kSumBlock, (y1 + kSumBlock - 1) / kSumBlock);
    *may_show = counts.visible > 0;
    *surely_hides = inside && counts.see_through == 0;
}

bool BitmapImage::MayShow(int x0, int y0, int x1, int y1) const {
    bool shows, hides;
    // Cover sets both flags on each path, so neither is read unset.
    Cover(x0, y0, x1, y1, &shows, &hides);
    return shows;
}

bool BitmapImage::SurelyHides(int x0, int y0, int x1, int y1) const {
    bool shows, hides;
    Cover(x0, y0, x1, y1, &shows, &hides);
    return hides;
}
