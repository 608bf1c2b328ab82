// Keeps one gauge's picture on a frame: redraws only the pixels of elements
// whose image, state, angle or pivot changed since the last render, over a cached
// underlay of the elements below the lowest change, and skips whatever an
// opaque element above would paint over anyway.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "host/elements/bitmap_image.h"
#include "host/drawing/element_drawing.h"
#include "host/elements/gauge_element.h"

class ElementRenderer {
public:
    // Renders into `frame` with the gauge's top-left corner at (x, y), over
    // an opaque backdrop colour (0xRRGGBB) where the gauge is transparent.
    void Attach(cairo_surface_t* frame, int x, int y, int width, int height, uint32_t backdrop);
    bool attached() const { return frame_ != nullptr; }

    // Brings the gauge's pixels on the frame up to date. Returns the frame
    // area redrawn (in frame coordinates), empty when nothing changed.
    PixelBox Render(const std::vector<GaugeElement>& elements);
    // Forgets what was drawn, so the next render draws everything.
    void Invalidate() { drawn_.clear(); }

private:
    struct Drawn {
        const BitmapImage* image;
        double angle;
        ImagePoint pivot;
        ElementArea area;
    };
    void BuildUnderlay(const std::vector<GaugeElement>& elements, size_t count);

    cairo_surface_t* frame_ = nullptr;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    uint32_t backdrop_ = 0;
    std::vector<Drawn> drawn_;
    SurfacePtr underlay_;  // backdrop plus elements [0, underlay_count_)
    size_t underlay_count_ = 0;
    bool underlay_valid_ = false;
};
