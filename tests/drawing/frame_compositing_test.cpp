// Elements onto the frame: each pixel comes out the same whatever region it
// is drawn through, an unturned bitmap on whole pixels is copied exactly,
// and a turned one agrees with cairo's own bilinear filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/drawing/element_drawing.h"
#include "host/drawing/frame_compositing.h"
#include "host/elements/bitmap_image.h"
#include "encoding/little_endian.h"
#include "panel/gauge_records.h"

namespace {

// A 24-bit top-down DIB whose colours change from pixel to pixel and reach
// every edge, with a few pure black (transparent) pixels inside.
BitmapImage PatternImage(int width, int height) {
    // DIB rows are padded to four bytes: a width of 23 needs 69 bytes and gets 72.
    size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
    std::vector<uint8_t> b(40 + stride * height, 0);
    WriteLe32At(b, 0, 40);
    WriteLe32At(b, 4, static_cast<uint32_t>(width));
    // A negative height marks a top-down DIB, so row y of the loop below is row y of the image.
    WriteLe32At(b, 8, static_cast<uint32_t>(-height));
    b[12] = 1;
    b[14] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &b[40 + y * stride + x * 3];
            // Skipped pixels keep the zero bytes of the buffer. This happens at 0, 0 and at 11, 0,
            // for example, where 77 is a multiple of 11.
            if ((x * 7 + y * 3) % 11 == 0) continue;  // pure black
            // Blue starts at 40 and reaches 238 at x 22, so in a bitmap 23 wide no coloured pixel
            // can turn out pure black. Red may wrap: 22 * 8 * 5 = 880 is stored as 112.
            p[0] = static_cast<uint8_t>(40 + x * 9);
            p[1] = static_cast<uint8_t>(200 - y * 13);
            p[2] = static_cast<uint8_t>(x * y * 5);
        }
    BitmapImage image;
    std::string error;
    // ASSERT_TRUE would not compile here, since it returns without a value; on failure the image
    // is still returned.
    EXPECT_TRUE(DecodeDib(b.data(), b.size(), &image, &error)) << error;
    return image;
}

constexpr int kSize = 42;
constexpr uint32_t kBackground = 0xFF336699;

SurfacePtr Background() {
    SurfacePtr frame = NewSurface(kSize, kSize);
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may work from stale contents.
    cairo_surface_flush(frame.get());
    for (int y = 0; y < kSize; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(frame.get()) +
                                                y * cairo_image_surface_get_stride(frame.get()));
        for (int x = 0; x < kSize; ++x) row[x] = kBackground;
    }
    cairo_surface_mark_dirty(frame.get());
    return frame;
}

// Copies the frame without any row padding, so pixel x, y is found at y * kSize + x.
std::vector<uint32_t> Pixels(cairo_surface_t* frame) {
    cairo_surface_flush(frame);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kSize; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame) +
                                                            y * cairo_image_surface_get_stride(frame));
        pixels.insert(pixels.end(), row, row + kSize);
    }
    return pixels;
}

// The element composited over the background within `rects`.
std::vector<uint32_t> Composite(const GaugeElement& element, const std::vector<cairo_rectangle_int_t>& rects) {
    // Each call starts from a fresh background, so results for different regions or angles can be
    // compared directly.
    SurfacePtr frame = Background();
    cairo_region_t* where = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
    CompositeElement(frame.get(), 0, 0, element, where);
    cairo_region_destroy(where);
    return Pixels(frame.get());
}

// The same drawn by cairo, with its own bilinear filter, over the background.
std::vector<uint32_t> DrawnByCairo(const GaugeElement& element) {
    SurfacePtr frame = Background();
    cairo_t* cr = cairo_create(frame.get());
    cairo_matrix_t m;
    ElementMatrix(element, &m);
    cairo_transform(cr, &m);
    cairo_set_source_surface(cr, element.images[0].surface.get(), 0, 0);
    // The filter belongs to the source pattern, which cairo_set_source_surface has just created,
    // so it has to be set after that call.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    return Pixels(frame.get());
}

// Unturned, the bitmap's top left lands at 20 - 6, 21 - 4, which is 14, 17. Its farthest corner is
// 17 across and 5 down from the pivot, about 17.7 pixels, so the needle stays inside the 42 by 42
// frame at every angle.
GaugeElement PatternNeedle() {
    GaugeElement needle;
    needle.type = ELEMENT_NEEDLE;
    needle.position_x = 20;
    needle.position_y = 21;
    needle.pivot_x = 6;
    needle.pivot_y = 4;
    needle.images.push_back(PatternImage(23, 9));
    return needle;
}

const double kAngles[] = {0.0, 0.3, 45.0, 90.0, 137.25, 180.0, 271.9, 359.5};

TEST(FrameCompositing, APixelIsTheSameWhateverRegionItIsDrawnThrough) {
    GaugeElement needle = PatternNeedle();
    // Odd pieces of the frame, starting and ending anywhere.
    const std::vector<cairo_rectangle_int_t> pieces = {{0, 0, 7, 5}, {13, 17, 1, 1}, {19, 20, 9, 3}, {3, 30, 30, 2}};
    // The needle never reaches the piece at 0, 0, which must stay background, while the 9 by 3
    // piece covers the pivot itself.
    for (double angle : kAngles) {
        needle.angle = angle;
        const std::vector<uint32_t> whole = Composite(needle, {{0, 0, kSize, kSize}});
        const std::vector<uint32_t> parts = Composite(needle, pieces);
        // Wrong pixels are counted and reported once per angle, instead of up to 1764 times.
        int differing = 0, outside_touched = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                bool in_piece = false;
                for (const cairo_rectangle_int_t& r : pieces)
                    in_piece = in_piece || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
                const uint32_t got = parts[static_cast<size_t>(y * kSize + x)];
                if (in_piece) differing += got != whole[static_cast<size_t>(y * kSize + x)];
                else outside_touched += got != kBackground;
            }
        }
        EXPECT_EQ(differing, 0) << angle << " degrees";
        EXPECT_EQ(outside_touched, 0) << angle << " degrees";
    }
}

TEST(FrameCompositing, AnUnturnedBitmapOnWholePixelsIsCopiedExactly) {
    GaugeElement needle = PatternNeedle();
    needle.angle = 0;
    const std::vector<uint32_t> pixels = Composite(needle, {{0, 0, kSize, kSize}});
    const BitmapImage& image = needle.images[0];
    // The image's own pixels are read directly below, so its pending drawing must be finished
    // first.
    cairo_surface_flush(image.surface.get());
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The frame position is turned back into an image position: frame pixel 14, 17 is
            // image pixel 0, 0, which is black, so the background must show there. Frame pixel 15,
            // 17 is image pixel 1, 0 and must show its colour.
            const int u = x - (needle.position_x - needle.pivot_x), v = y - (needle.position_y - needle.pivot_y);
            uint32_t expected = kBackground;
            if (u >= 0 && u < image.width && v >= 0 && v < image.height) {
                const uint32_t p = reinterpret_cast<const uint32_t*>(
                    cairo_image_surface_get_data(image.surface.get()) +
                    v * cairo_image_surface_get_stride(image.surface.get()))[u];
                if (p != 0) expected = p;  // opaque, or pure black left out
            }
            ASSERT_EQ(pixels[static_cast<size_t>(y * kSize + x)], expected) << "pixel " << x << ", " << y;
        }
    }
}

TEST(FrameCompositing, ATurnedBitmapAgreesWithCairosFilter) {
    GaugeElement needle = PatternNeedle();
    for (double angle : kAngles) {
        needle.angle = angle;
        const std::vector<uint32_t> ours = Composite(needle, {{0, 0, kSize, kSize}});
        const std::vector<uint32_t> cairos = DrawnByCairo(needle);
        int far = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            // The four channels are compared one by one as signed numbers, so 3 against 5 is a
            // difference of 2 and passes, while 3 against 6 counts. The total is therefore of
            // channels, not of pixels.
            for (int shift : {0, 8, 16, 24})
                far += std::abs(int(ours[i] >> shift & 0xFF) - int(cairos[i] >> shift & 0xFF)) > 2;
        }
        EXPECT_EQ(far, 0) << angle << " degrees: channels more than two levels from cairo's";
    }
}

}  // namespace
