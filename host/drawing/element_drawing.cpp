#include "host/drawing/element_drawing.h"

#include <algorithm>
#include <cmath>

#include "panel/gauge_records.h"

const BitmapImage* ShownImage(const GaugeElement& element) {
    if (element.hidden || element.images.empty()) return nullptr;
    size_t index = element.type == ELEMENT_ICON ? element.state : 0;
    if (index >= element.images.size()) return nullptr;
    const BitmapImage& image = element.images[index];
    return image.surface ? &image : nullptr;
}

namespace {

bool Turned(const GaugeElement& element) { return element.type == ELEMENT_NEEDLE && element.angle != 0.0; }

}  // namespace

void ElementMatrix(const GaugeElement& element, cairo_matrix_t* m) {
    cairo_matrix_init_translate(m, element.position_x, element.position_y);
    if (Turned(element)) cairo_matrix_rotate(m, element.angle * M_PI / 180.0);
    const ImagePoint pivot = DrawnPivot(element);
    cairo_matrix_translate(m, -pivot.x, -pivot.y);
}

namespace {

// Bounding box of an image rectangle once placed, with one pixel of margin
// for the bilinear filter's reach when turned.
PixelBox PlacedBox(const GaugeElement& element, const cairo_matrix_t& m, const PixelBox& r) {
    double xs[4] = {double(r.x0), double(r.x1), double(r.x0), double(r.x1)};
    double ys[4] = {double(r.y0), double(r.y0), double(r.y1), double(r.y1)};
    double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
        lo_x = std::min(lo_x, xs[i]);
        hi_x = std::max(hi_x, xs[i]);
        lo_y = std::min(lo_y, ys[i]);
        hi_y = std::max(hi_y, ys[i]);
    }
    int margin = Turned(element) ? 1 : 0;
    return {static_cast<int>(std::floor(lo_x)) - margin, static_cast<int>(std::floor(lo_y)) - margin,
            static_cast<int>(std::ceil(hi_x)) + margin, static_cast<int>(std::ceil(hi_y)) + margin};
}

}  // namespace

PixelBox ElementBox(const GaugeElement& element) {
    const BitmapImage* image = ShownImage(element);
    if (image == nullptr) return {};
    cairo_matrix_t m;
    ElementMatrix(element, &m);
    return PlacedBox(element, m, {0, 0, image->width, image->height});
}

namespace {

// Answers, for a block of gauge pixels, whether the element may show there
// and whether it surely hides what lies under it, from the image pixels the
// bilinear filter reads for the block's pixel centres.
class AreaProbe {
public:
    AreaProbe(const GaugeElement& element, const BitmapImage& image) : image_(image) {
        ElementMatrix(element, &to_image_);
        cairo_matrix_invert(&to_image_);
    }
    bool Shows(int x0, int y0, int x1, int y1) const {
        int f[4];
        Footprint(x0, y0, x1, y1, f);
        return image_.MayShow(f[0], f[1], f[2], f[3]);
    }
    bool Hides(int x0, int y0, int x1, int y1) const {
        int f[4];
        Footprint(x0, y0, x1, y1, f);
        return image_.SurelyHides(f[0], f[1], f[2], f[3]);
    }
    // Both at once: whether it may show there, and whether it surely hides.
    void Cover(int x0, int y0, int x1, int y1, bool* shows, bool* hides) const {
        int f[4];
        Footprint(x0, y0, x1, y1, f);
        image_.Cover(f[0], f[1], f[2], f[3], shows, hides);
    }

private:
    // The block's centre mapped into the image, plus its half extent turned,
    // one pixel wider each way for rounding.
    void Footprint(int x0, int y0, int x1, int y1, int* f) const {
        const cairo_matrix_t& m = to_image_;
        double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
        double hw = 0.5 * (x1 - x0 - 1), hh = 0.5 * (y1 - y0 - 1);
        double sx = m.xx * cx + m.xy * cy + m.x0;
        double sy = m.yx * cx + m.yy * cy + m.y0;
        double ex = std::fabs(m.xx) * hw + std::fabs(m.xy) * hh;
        double ey = std::fabs(m.yx) * hw + std::fabs(m.yy) * hh;
        f[0] = static_cast<int>(std::floor(sx - ex - 0.5)) - 1;
        f[1] = static_cast<int>(std::floor(sy - ey - 0.5)) - 1;
        f[2] = static_cast<int>(std::floor(sx + ex - 0.5)) + 3;
        f[3] = static_cast<int>(std::floor(sy + ey - 0.5)) + 3;
    }

    const BitmapImage& image_;
    cairo_matrix_t to_image_;
};

// A run of cells narrowed (shows) or widened (hides) column by column at its
// ends, so that a turned edge costs a few columns instead of whole cells:
// what lies under a needle's rim is then drawn in a thin band.
void NarrowShows(const AreaProbe& probe, int y0, int y1, int* from, int* to) {
    while (*to - *from > kAreaColumn && !probe.Shows(*from, y0, *from + kAreaColumn, y1)) *from += kAreaColumn;
    while (*to - *from > kAreaColumn && !probe.Shows(*to - kAreaColumn, y0, *to, y1)) *to -= kAreaColumn;
}

void WidenHides(const AreaProbe& probe, int y0, int y1, int lo, int hi, int* from, int* to) {
    for (int steps = 0; steps < kAreaCell / kAreaColumn && *from - kAreaColumn >= lo &&
                        probe.Hides(*from - kAreaColumn, y0, *from, y1);
         ++steps)
        *from -= kAreaColumn;
    for (int steps = 0; steps < kAreaCell / kAreaColumn && *to + kAreaColumn <= hi &&
                        probe.Hides(*to, y0, *to + kAreaColumn, y1);
         ++steps)
        *to += kAreaColumn;
}

// Blocks of kBlockCells x kBlockCells cells, probed first: a block that
// shows nothing, or surely hides everything under it, answers for every cell
// in it (a cell's image footprint lies inside its block's), so only the
// blocks on an element's outline are probed cell by cell.
constexpr int kBlockCells = 4;
constexpr int kBlockPixels = kBlockCells * kAreaCell;

enum class BlockKind : uint8_t { kUnknown, kBlank, kOpaque, kMixed };

class BlockKinds {
public:
    BlockKinds(const AreaProbe& probe, const PixelBox& box) : probe_(probe), box_(box) {}

    // The kind of the block holding the cell whose corner is (x, y).
    BlockKind KindAt(int x, int y) {
        const int block_y = y - y % kBlockPixels;
        if (block_y != row_y_) {
            row_y_ = block_y;
            kinds_.assign(static_cast<size_t>(box_.x1 / kBlockPixels + 1), BlockKind::kUnknown);
        }
        BlockKind& kind = kinds_[static_cast<size_t>(x / kBlockPixels)];
        if (kind == BlockKind::kUnknown) {
            const int block_x = x - x % kBlockPixels;
            const int x0 = std::max(block_x, box_.x0), x1 = std::min(block_x + kBlockPixels, box_.x1);
            const int y0 = std::max(block_y, box_.y0), y1 = std::min(block_y + kBlockPixels, box_.y1);
            bool shows, hides;
            probe_.Cover(x0, y0, x1, y1, &shows, &hides);
            kind = !shows ? BlockKind::kBlank : hides ? BlockKind::kOpaque : BlockKind::kMixed;
        }
        return kind;
    }

private:
    const AreaProbe& probe_;
    PixelBox box_;
    int row_y_ = -1;
    std::vector<BlockKind> kinds_;
};

}  // namespace

void ComputeElementArea(const GaugeElement& element, int gauge_width, int gauge_height, ElementArea* area) {
    area->shows.clear();
    area->hides.clear();
    const BitmapImage* image = ShownImage(element);
    if (image == nullptr) return;
    PixelBox box = ElementBox(element);
    box = {std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, gauge_width), std::min(box.y1, gauge_height)};
    if (box.empty()) return;
    AreaProbe probe(element, *image);
    // Cells on a grid anchored at the gauge's corner, the same for every
    // element and every frame, so that the areas of several elements merge
    // into few rectangles; merged into runs along each row, the ends of each
    // run then refined by columns.
    int grid_x = box.x0 - box.x0 % kAreaCell;
    BlockKinds blocks(probe, box);
    for (int row = box.y0 - box.y0 % kAreaCell; row < box.y1; row += kAreaCell) {
        int y0 = std::max(row, box.y0), y1 = std::min(row + kAreaCell, box.y1);
        int show_from = -1, hide_from = -1;
        for (int cell = grid_x;; cell += kAreaCell) {
            bool shows = false, hides = false;
            int x0 = std::max(cell, box.x0), x1 = std::min(cell + kAreaCell, box.x1);
            if (x0 < box.x1) {
                switch (blocks.KindAt(cell, row)) {
                    case BlockKind::kBlank: break;
                    case BlockKind::kOpaque: shows = hides = true; break;
                    default: probe.Cover(x0, y0, x1, y1, &shows, &hides);
                }
            }
            if (shows && show_from < 0) show_from = x0;
            if (!shows && show_from >= 0) {
                int from = show_from, to = std::min(x0, box.x1);
                NarrowShows(probe, y0, y1, &from, &to);
                area->shows.push_back({from, y0, to - from, y1 - y0});
                show_from = -1;
            }
            if (hides && hide_from < 0) hide_from = x0;
            if (!hides && hide_from >= 0) {
                int from = hide_from, to = std::min(x0, box.x1);
                WidenHides(probe, y0, y1, box.x0, box.x1, &from, &to);
                area->hides.push_back({from, y0, to - from, y1 - y0});
                hide_from = -1;
            }
            if (x0 >= box.x1) break;
        }
    }
}
