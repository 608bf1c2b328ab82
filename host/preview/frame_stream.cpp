/*
 * Finds what differs between two pictures and packs rectangles of pixels into messages for the
 * page. ChangedRects compares band by band and narrows each band to the smallest rectangle around
 * its changes. FrameChanges remembers the changed box of recent pictures, so that the comparison
 * can be limited to the area Since returns. AppendFrameMessage then writes one rectangle, header
 * first, behind whatever the buffer already holds.
 */
#include "host/preview/frame_stream.h"

#include <algorithm>
#include <cstring>
#include "encoding/little_endian.h"

FrameRect UnionOf(const FrameRect& a, const FrameRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<FrameRect> ChangedRects(const PreviewFrame& before, const PreviewFrame& after, int band_rows) {
    return ChangedRects(before, after, FrameRect{0, 0, after.width, after.height}, band_rows);
}

std::vector<FrameRect> ChangedRects(const PreviewFrame& before, const PreviewFrame& after, const FrameRect& within,
                                    int band_rows) {
    // Pictures of different sizes have no matching rows to compare, so this test must come before
    // any row offset is worked out.
    if (before.width != after.width || before.height != after.height || before.rgba.size() != after.rgba.size()) {
        return {{0, 0, after.width, after.height}};
    }
    const int x0 = std::max(within.x, 0), x1 = std::min(within.x + within.w, after.width);
    const int y0 = std::max(within.y, 0), y1 = std::min(within.y + within.h, after.height);
    std::vector<FrameRect> rects;
    if (x1 <= x0 || y1 <= y0) return rects;
    const size_t row_bytes = static_cast<size_t>(after.width) * 4;
    const size_t span_bytes = static_cast<size_t>(x1 - x0) * 4;
    // Bands stay on the same rows whatever part is compared.
    for (int band = y0 - y0 % band_rows; band < y1; band += band_rows) {
        int top = -1, bottom = -1, left = after.width, right = -1;
        // With y0 = 20 and 16 rows to a band, the first band starts at 16 but only its rows 20 to
        // 31 are compared.
        for (int y = std::max(band, y0); y < std::min(band + band_rows, y1); ++y) {
            const uint8_t* a = before.rgba.data() + row_bytes * static_cast<size_t>(y);
            const uint8_t* b = after.rgba.data() + row_bytes * static_cast<size_t>(y);
            if (std::memcmp(a + x0 * 4, b + x0 * 4, span_bytes) == 0) continue;
            if (top < 0) top = y;
            bottom = y;
            // A row that differs somewhere: only its two ends need finding.
            int first = x0;
            while (std::memcmp(a + first * 4, b + first * 4, 4) == 0) ++first;
            // Neither this search nor the one before needs a bound: the row comparison found a
            // differing pixel between x0 and x1, and both stop there at the latest.
            int last = x1 - 1;
            while (std::memcmp(a + last * 4, b + last * 4, 4) == 0) --last;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        // All four edges are inclusive, hence the + 1: columns 40 to 43 make a width of 4.
        if (top >= 0) rects.push_back({left, top, right - left + 1, bottom - top + 1});
    }
    return rects;
}

void FrameChanges::Add(uint64_t number, const FrameRect& changed) {
    recent_.emplace_back(number, changed);
    if (recent_.size() > kKept) recent_.pop_front();
}

bool FrameChanges::Since(uint64_t held, uint64_t number, FrameRect* box) const {
    *box = {};
    // Holding picture 9 needs the changes from 10 on, so 10 may be the oldest one kept; with 8
    // held, the change of picture 9 would be missing.
    if (held == 0 || recent_.empty() || held + 1 < recent_.front().first) return false;
    for (const auto& [n, changed] : recent_) {
        if (n > held && n <= number) *box = UnionOf(*box, changed);
    }
    return true;
}

void AppendFrameMessage(uint64_t number, const PreviewFrame& frame, const FrameRect& rect, std::string* out) {
    const size_t pixels = rect.empty() ? 0 : static_cast<size_t>(rect.w) * static_cast<size_t>(rect.h) * 4;
    const size_t start = out->size();
    out->resize(start + kFrameMessageHeader + pixels, '\0');
    // The length leaves out its own four bytes: a 10 by 2 rectangle has 80 bytes of pixels, so the
    // field says 96 and the whole message takes 100.
    WriteLe32At(*out, start, static_cast<uint32_t>(kFrameMessageHeader - 4 + pixels));
    WriteLe32At(*out, start + 4, static_cast<uint32_t>(number));
    WriteLe16At(*out, start + 8, static_cast<uint32_t>(frame.width));
    WriteLe16At(*out, start + 10, static_cast<uint32_t>(frame.height));
    // The resize filled the header with zeros, so an empty rectangle already reads as x, y, w and
    // h of 0.
    if (pixels == 0) return;
    WriteLe16At(*out, start + 12, static_cast<uint32_t>(rect.x));
    WriteLe16At(*out, start + 14, static_cast<uint32_t>(rect.y));
    WriteLe16At(*out, start + 16, static_cast<uint32_t>(rect.w));
    WriteLe16At(*out, start + 18, static_cast<uint32_t>(rect.h));
    const size_t row_bytes = static_cast<size_t>(rect.w) * 4;
    char* to = &(*out)[start + kFrameMessageHeader];
    for (int y = rect.y; y < rect.y + rect.h; ++y, to += row_bytes) {
        // In a frame 100 pixels wide, the row starting at x = 3, y = 2 begins at byte (200 + 3) *
        // 4 = 812.
        const size_t from = (static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(rect.x)) * 4;
        std::memcpy(to, frame.rgba.data() + from, row_bytes);
    }
}
