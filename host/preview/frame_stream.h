// The frame stream: one long HTTP response that carries every new picture to
// the page as it is drawn. A picture goes as one or more messages, each a
// rectangle of pixels that changed since the picture that stream sent
// before, as raw RGBA: nothing is encoded, and a turning needle costs a few
// thin strips along it rather than the whole panel.
//
// A message, all fields little-endian:
//   offset size  field
//   0      4     length of the rest of the message in bytes (16 + w * h * 4)
//   4      4     frame number (low 32 bits)
//   8      2     panel width     10  2  panel height
//   12     2     x of the rectangle   14  2  y
//   16     2     w                    18  2  h
//   20     w*h*4 the rectangle's pixels, RGBA, rows top to bottom
// The messages of one picture share its frame number. A message with an
// empty rectangle changes nothing: it tells of a picture that looks like the
// last, or keeps an idle stream alive so that a closed page is noticed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "host/preview/preview_panel.h"

struct FrameRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const FrameRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

constexpr size_t kFrameMessageHeader = 20;

// Rows of the frame compared as one band: each band that changed gives the
// smallest rectangle holding its changed pixels.
constexpr int kFrameBandRows = 16;

// The smallest rectangle holding both.
FrameRect UnionOf(const FrameRect& a, const FrameRect& b);

// The rectangles, band by band from the top, that hold every pixel that
// differs between `before` and `after`; none when they look the same, and
// the whole of `after` when their sizes differ. With `within`, only the
// pixels there are compared: the caller knows nothing changed elsewhere.
std::vector<FrameRect> ChangedRects(const PreviewFrame& before, const PreviewFrame& after,
                                    int band_rows = kFrameBandRows);
std::vector<FrameRect> ChangedRects(const PreviewFrame& before, const PreviewFrame& after, const FrameRect& within,
                                    int band_rows = kFrameBandRows);

// What each recent picture changed since the one before it, by number, so
// that whoever holds an older picture looks only where something changed.
class FrameChanges {
public:
    // Pictures are added in the order of their numbers.
    void Add(uint64_t number, const FrameRect& changed);
    // The box holding every change after picture `held` up to `number`
    // (empty when none); false when `held` is none (0) or too old to tell.
    bool Since(uint64_t held, uint64_t number, FrameRect* box) const;

private:
    static constexpr size_t kKept = 32;
    std::deque<std::pair<uint64_t, FrameRect>> recent_;
};

// Appends the message for `rect` of `frame` to `out`; `rect` must lie
// within the frame. Appending lets a stream reuse one buffer for every
// picture instead of asking for a large block each time.
void AppendFrameMessage(uint64_t number, const PreviewFrame& frame, const FrameRect& rect, std::string* out);
