// Redrawing only what changed must give the same pixels as drawing a fresh
// panel, and an unchanged frame must draw nothing.
#include "tests/cockpit/dial_fixture.h"

namespace {

struct Values {
    double knots, mach, power, index;
};

void Apply(Panel& panel, const Values& v) {
    panel.variables().Set(kAirspeed, v.knots);
    panel.variables().Set(kMach, v.mach * 65535 / 3.2);
    panel.variables().Set(kPower, v.power);
    panel.variables().Set(kIndexSpeed, v.index);
}

// Pixels that differ at all: each pixel is worked out from its own position,
// whatever part of the frame is redrawn, so the two must agree to the level.
int DifferingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) count += FramePixel(a, x, y) != FramePixel(b, x, y);
    return count;
}

TEST(Renderer, IncrementalFramesMatchFreshOnes) {
    const Values steps[] = {
        {0, 0, 0, 140}, {120, 0.2, 1, 140}, {121, 0.2, 1, 140}, {400, 1.1, 1, 300},
        {400, 1.1, 0, 300}, {850, 2.2, 1, 0}, {850, 2.2, 1, 0}, {60, 0.1, 1, 800},
        // Small turns in a row, as in flight: each frame redraws only the
        // edges the needles left and reached.
        {61.5, 0.11, 1, 799}, {63, 0.115, 1, 797.5}, {333, 0.9, 1, 250}, {334.2, 0.905, 1, 251.3},
    };
    std::unique_ptr<Panel> moving = OpenDial();
    ASSERT_TRUE(moving);
    for (const Values& v : steps) {
        Apply(*moving, v);
        ASSERT_TRUE(moving->Step());
        SurfacePtr incremental = NewSurface(cairo_image_surface_get_width(moving->frame()),
                                            cairo_image_surface_get_height(moving->frame()));
        cairo_t* cr = cairo_create(incremental.get());
        cairo_set_source_surface(cr, moving->frame(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        moving->InvalidateFrame();
        ASSERT_TRUE(moving->Step());
        EXPECT_EQ(DifferingPixels(incremental.get(), moving->frame()), 0) << v.knots << " kt";
    }
}

TEST(Renderer, UnchangedFrameDrawsNothing) {
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    Apply(*panel, {250, 0.5, 1, 200});
    ASSERT_TRUE(panel->Step());
    ASSERT_TRUE(panel->Step());  // the card follows the disc's new angle
    ASSERT_TRUE(panel->Step());
    EXPECT_TRUE(panel->changed().empty());
    panel->variables().Set(kPower, 0);  // only the flag changes
    ASSERT_TRUE(panel->Step());
    PixelBox flag = panel->changed();
    EXPECT_FALSE(flag.empty());
    EXPECT_GE(flag.x0, 25);
    EXPECT_LE(flag.x1, 25 + 68);
    EXPECT_GE(flag.y0, 69);
    EXPECT_LE(flag.y1, 69 + 30);
}

}  // namespace
