/*
 * Repaints the parts of a gauge that changed since the last call and returns the frame area it
 * touched. Render compares each element's image and angle with what drawn_ remembers, gathers the
 * old and new boxes of the changed ones in a region, and repaints inside it: first the underlay, a
 * cached picture of the backdrop and the elements below the lowest change, then the elements from
 * there up. Attach must come first, since it sets the frame and drops the caches that depend on
 * its size.
 */
#include "host/element_renderer.h"

#include <algorithm>

namespace {

// May give an inverted box, which empty() counts as empty: x 120 to 140 in a width of 100 becomes
// x0 120, x1 100.
PixelBox Clip(PixelBox b, int width, int height) {
    return {std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, width), std::min(b.y1, height)};
}

bool Overlaps(const PixelBox& a, const cairo_rectangle_int_t& r) {
    return a.x0 < r.x + r.width && r.x < a.x1 && a.y0 < r.y + r.height && r.y < a.y1;
}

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
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (size_t i = 0; i < count; ++i) DrawElement(cr, elements[i]);
    cairo_destroy(cr);
    underlay_count_ = count;
    underlay_valid_ = true;
}

PixelBox ElementRenderer::Render(const std::vector<GaugeElement>& elements) {
    if (frame_ == nullptr) return {};
    bool everything = drawn_.size() != elements.size();
    cairo_region_t* dirty = cairo_region_create();
    size_t lowest_change = elements.size();
    std::vector<Drawn> now(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        const BitmapImage* image = ShownImage(elements[i]);
        now[i] = {image, elements[i].angle, Clip(ElementBox(elements[i]), width_, height_)};
        // drawn_ is indexed only when the sizes match, as `everything` short-circuits the test. A
        // new angle on a hidden element is no change, since it shows nothing.
        bool changed = everything || drawn_[i].image != image || (image && drawn_[i].angle != now[i].angle);
        if (!changed) continue;
        lowest_change = std::min(lowest_change, i);
        // The old box is repainted too, or the element would leave a copy of itself where it was.
        for (const PixelBox* b : {everything ? nullptr : &drawn_[i].box, &now[i].box}) {
            if (b == nullptr || b->empty()) continue;
            cairo_rectangle_int_t r = {b->x0, b->y0, b->x1 - b->x0, b->y1 - b->y0};
            cairo_region_union_rectangle(dirty, &r);
        }
    }
    if (everything) {
        cairo_rectangle_int_t all = {0, 0, width_, height_};
        cairo_region_union_rectangle(dirty, &all);
    }
    drawn_ = std::move(now);
    if (cairo_region_is_empty(dirty)) {
        cairo_region_destroy(dirty);
        return {};
    }
    // Elements below the lowest change look as they did: keep them in the
    // underlay so a moving needle costs one copy plus the needles above it.
    if (!underlay_valid_ || lowest_change != underlay_count_) BuildUnderlay(elements, lowest_change);

    cairo_t* cr = cairo_create(frame_);
    cairo_translate(cr, x_, y_);
    int rects = cairo_region_num_rectangles(dirty);
    for (int i = 0; i < rects; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(dirty, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, underlay_.get(), 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(dirty, &extents);
    // The box test uses the region's bounding rectangle, so it may pass elements that miss the
    // region; the clip keeps them from changing pixels outside it.
    for (size_t i = underlay_count_; i < elements.size(); ++i)
        if (Overlaps(drawn_[i].box, extents)) DrawElement(cr, elements[i]);
    cairo_destroy(cr);
    cairo_region_destroy(dirty);
    // With the gauge at x_ 100, extents of x 10 and width 20 give 110 to 130 in the frame.
    return {x_ + extents.x, y_ + extents.y, x_ + extents.x + extents.width, y_ + extents.y + extents.height};
}
