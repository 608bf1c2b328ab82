// The areas the renderer culls by: every pixel an element draws must lie in
// where it shows, and every pixel where it hides must be covered opaquely,
// at any angle, or a moving needle leaves stale or missing pixels behind.
#include <cairo.h>

#include <vector>

#include "host/drawing/element_drawing.h"
#include "tests/cockpit/dial_fixture.h"

namespace {

bool Inside(const std::vector<cairo_rectangle_int_t>& rects, int x, int y) {
    for (const cairo_rectangle_int_t& r : rects) {
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    }
    return false;
}

TEST(ElementArea, ShowsHoldsEveryDrawnPixelAndHidesOnlyOpaqueOnes) {
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    const int width = cairo_image_surface_get_width(panel->frame());
    const int height = cairo_image_surface_get_height(panel->frame());
    // The card also as a host that turns it about its image's centre.
    struct Case {
        DialElement which;
        bool image_centre;
    };
    for (const Case& c : {Case{kMachCard, false}, Case{kMachCard, true}, Case{kIndexPointer, false},
                          Case{kPointerDisc, false}}) {
        const DialElement which = c.which;
        GaugeElement& element = panel->gauges()[0]->elements()[which];
        element.pivot_at_image_centre = c.image_centre;
        for (double angle : {0.0, 0.4, 17.25, 45.0, 90.0, 133.7, 180.0, 211.1, 270.0, 301.9, 359.6}) {
            element.angle = angle;
            ElementArea area;
            ComputeElementArea(element, width, height, &area);
            SurfacePtr alone = NewSurface(width, height);
            DrawAsTheHost(alone.get(), element);
            int stray = 0, see_through = 0;
            for (int y = 0; y < height; ++y) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(
                    cairo_image_surface_get_data(alone.get()) + y * cairo_image_surface_get_stride(alone.get()));
                for (int x = 0; x < width; ++x) {
                    stray += row[x] != 0 && !Inside(area.shows, x, y);
                    see_through += (row[x] >> 24) != 0xFF && Inside(area.hides, x, y);
                }
            }
            const char* pivot = c.image_centre ? " about its image centre" : "";
            EXPECT_EQ(stray, 0) << "element " << which << pivot << " at " << angle << " degrees draws outside its area";
            EXPECT_EQ(see_through, 0) << "element " << which << pivot << " at " << angle
                                      << " degrees hides where it is not opaque";
            EXPECT_FALSE(area.hides.empty() && which == kPointerDisc) << "the disc hides nothing at " << angle;
        }
    }
}

}  // namespace
