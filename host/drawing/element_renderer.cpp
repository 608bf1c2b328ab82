#include "host/drawing/element_renderer.h"

#include <algorithm>

#include "host/drawing/frame_compositing.h"

namespace {

void SetBackdrop(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

}  // namespace

void ElementRenderer::Attach(cairo_surface_t* frame, int x, int y, int width, int height, uint32_t backdrop) {
    frame_ = frame;
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    backdrop_ = backdrop;
    drawn_.clear();
    underlay_.reset();
    underlay_valid_ = false;
}

void ElementRenderer::BuildUnderlay(const std::vector<GaugeElement>& elements, size_t count) {
    if (!underlay_) underlay_ = NewSurface(width_, height_);
    cairo_t* cr = cairo_create(underlay_.get());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetBackdrop(cr, backdrop_);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Drawn as on the frame, so that an element looks the same to the level
    // whether it lies in the underlay or is drawn over it.
    cairo_rectangle_int_t all = {0, 0, width_, height_};
    cairo_region_t* everywhere = cairo_region_create_rectangle(&all);
    for (size_t i = 0; i < count; ++i) CompositeElement(underlay_.get(), 0, 0, elements[i], everywhere);
    cairo_region_destroy(everywhere);
    underlay_count_ = count;
    underlay_valid_ = true;
}

namespace {

cairo_region_t* RegionOf(const std::vector<cairo_rectangle_int_t>& rects) {
    return cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
}

}  // namespace

PixelBox ElementRenderer::Render(const std::vector<GaugeElement>& elements) {
    if (frame_ == nullptr) return {};
    bool everything = drawn_.size() != elements.size();
    cairo_region_t* dirty = cairo_region_create();
    size_t lowest_change = elements.size();
    std::vector<Drawn> now(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        const BitmapImage* image = ShownImage(elements[i]);
        const ImagePoint pivot = DrawnPivot(elements[i]);
        bool changed = everything || drawn_[i].image != image ||
                       (image && (drawn_[i].angle != elements[i].angle || drawn_[i].pivot != pivot));
        if (!changed) {
            now[i] = std::move(drawn_[i]);
            continue;
        }
        now[i].image = image;
        now[i].angle = elements[i].angle;
        now[i].pivot = pivot;
        ComputeElementArea(elements[i], width_, height_, &now[i].area);
        lowest_change = std::min(lowest_change, i);
        // What the element showed before and what it shows now.
        for (const cairo_rectangle_int_t& r : now[i].area.shows) cairo_region_union_rectangle(dirty, &r);
        if (!everything)
            for (const cairo_rectangle_int_t& r : drawn_[i].area.shows) cairo_region_union_rectangle(dirty, &r);
    }
    cairo_rectangle_int_t all = {0, 0, width_, height_};
    if (everything) cairo_region_union_rectangle(dirty, &all);
    cairo_region_intersect_rectangle(dirty, &all);  // never past the gauge's own pixels
    drawn_ = std::move(now);
    if (cairo_region_is_empty(dirty)) {
        cairo_region_destroy(dirty);
        return {};
    }
    // Elements below the lowest change look as they did: keep them in the
    // underlay so a moving needle costs one copy plus the needles above it.
    if (!underlay_valid_ || lowest_change != underlay_count_) BuildUnderlay(elements, lowest_change);

    // From the top down: each element is drawn where it shows and no opaque
    // element above it hides it.
    size_t count = elements.size();
    std::vector<cairo_region_t*> draw_in(count, nullptr);
    cairo_region_t* hidden = cairo_region_create();
    for (size_t i = count; i-- > underlay_count_;) {
        draw_in[i] = RegionOf(drawn_[i].area.shows);
        cairo_region_intersect(draw_in[i], dirty);
        cairo_region_subtract(draw_in[i], hidden);
        cairo_region_t* hides = RegionOf(drawn_[i].area.hides);
        cairo_region_union(hidden, hides);
        cairo_region_destroy(hides);
    }
    cairo_region_t* underlay_in = cairo_region_copy(dirty);
    cairo_region_subtract(underlay_in, hidden);

    CopyRegion(frame_, x_, y_, underlay_.get(), underlay_in);
    for (size_t i = underlay_count_; i < count; ++i) {
        CompositeElement(frame_, x_, y_, elements[i], draw_in[i]);
        cairo_region_destroy(draw_in[i]);
    }
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(dirty, &extents);
    cairo_region_destroy(underlay_in);
    cairo_region_destroy(hidden);
    cairo_region_destroy(dirty);
    return {x_ + extents.x, y_ + extents.y, x_ + extents.x + extents.width, y_ + extents.y + extents.height};
}
