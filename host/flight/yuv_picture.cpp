/*
 * Turns BGRA frames into 4:2:0 planes, working only where a frame differs from the one before.
 * Convert compares each pair of rows with a stored copy of the last frame, narrows the change to a
 * span of columns and rewrites luma and chroma for that span. The rest of the caller's planes is
 * left untouched, so they must still hold the previous call's output.
 */
#include "host/flight/yuv_picture.h"

#include <algorithm>
#include <cstring>

namespace {

// Integer BT.601 video-range weights, scaled by 256.
inline uint8_t Luma(const uint8_t* p) { return static_cast<uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16); }

}  // namespace

// Sides round up to even so that each 2 x 2 block is whole: a width of 5 gives 6, a width of 4
// stays 4.
YuvPicture::YuvPicture(int width, int height)
    : source_width_(width), source_height_(height), width_((width + 1) & ~1), height_((height + 1) & ~1),
      last_(static_cast<size_t>(width) * height * 4) {}

void YuvPicture::Convert(const uint8_t* bgra, int stride, uint8_t* y_plane, int y_stride, uint8_t* u_plane,
                         int u_stride, uint8_t* v_plane, int v_stride) {
    const size_t row_bytes = static_cast<size_t>(source_width_) * 4;
    for (int y = 0; y < height_; y += 2) {
        // The pair of frame rows behind this row of chroma; an odd frame's
        // last row stands in for the one below it.
        const int rows[2] = {y, std::min(y + 1, source_height_ - 1)};
        int from = 0, to = source_width_;  // pixels to convert, [from, to)
        if (have_last_) {
            // An empty span, which the min and max below widen to cover the changes of both rows.
            from = source_width_;
            to = 0;
            for (int r : rows) {
                const uint32_t* now = reinterpret_cast<const uint32_t*>(bgra + static_cast<size_t>(r) * stride);
                const uint32_t* was = reinterpret_cast<const uint32_t*>(last_.data() + r * row_bytes);
                if (std::memcmp(now, was, row_bytes) == 0) continue;
                // The rows are known to differ here, so both scans stop at a differing pixel
                // inside the row.
                int a = 0, b = source_width_;
                while (now[a] == was[a]) ++a;
                while (now[b - 1] == was[b - 1]) --b;
                from = std::min(from, a);
                to = std::max(to, b);
            }
            if (from >= to) continue;
        }
        // Widened to whole chroma blocks: a change in column 3 alone, [3, 4), becomes [2, 4).
        from &= ~1;
        to = std::min(width_, (to + 1) & ~1);
        for (int half = 0; half < 2; ++half) {
            const uint8_t* src = bgra + static_cast<size_t>(rows[half]) * stride;
            uint8_t* out = y_plane + static_cast<size_t>(y + half) * y_stride;
            for (int x = from; x < to; ++x) out[x] = Luma(src + 4 * std::min(x, source_width_ - 1));
        }
        const uint8_t* top = bgra + static_cast<size_t>(rows[0]) * stride;
        const uint8_t* bottom = bgra + static_cast<size_t>(rows[1]) * stride;
        uint8_t* u_out = u_plane + static_cast<size_t>(y / 2) * u_stride;
        uint8_t* v_out = v_plane + static_cast<size_t>(y / 2) * v_stride;
        for (int x = from; x < to; x += 2) {
            // The mean of the 2 x 2 block, as the sum of its four pixels.
            const int left = 4 * x, right = 4 * std::min(x + 1, source_width_ - 1);
            const int b = top[left] + top[right] + bottom[left] + bottom[right];
            const int g = top[left + 1] + top[right + 1] + bottom[left + 1] + bottom[right + 1];
            const int r = top[left + 2] + top[right + 2] + bottom[left + 2] + bottom[right + 2];
            // Four pixels times weights scaled by 256 make 1024, hence the shift by 10, with 512
            // to round. A white block sums to 1020 a channel, the weights cancel and U is 128.
            u_out[x / 2] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
            v_out[x / 2] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
        }
    }
    // Copied only after the loop, whose comparisons need the old frame.
    for (int r = 0; r < source_height_; ++r)
        std::memcpy(last_.data() + r * row_bytes, bgra + static_cast<size_t>(r) * stride, row_bytes);
    have_last_ = true;
}
