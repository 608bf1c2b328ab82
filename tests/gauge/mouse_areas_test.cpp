// Hit-testing a module's mouse boxes, whatever numbers the module supplies.
#include "host/gauge/mouse_areas.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct HitCase {
    MouseArea box;
    int x, y;
    bool inside;
};

TEST(MouseAreas, BoxesNearTheIntLimitsNeitherOverflowNorMissClicks) {
    const HitCase cases[] = {
        {{10, 10, 5, 5}, 14, 14, true},
        {{10, 10, 5, 5}, 15, 10, false},
        {{INT_MAX - 2, 0, INT_MAX, 10}, INT_MAX - 1, 5, true},   // x + w past INT_MAX
        {{0, INT_MAX - 5, 10, 100}, 3, INT_MAX - 1, true},       // y + h past INT_MAX
        {{-10, -10, INT_MAX, INT_MAX}, 50, 50, true},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, false},     // ends just before 0
        {{0, 0, INT_MIN, 10}, 0, 5, false},
        {{5, 5, -3, -3}, 4, 4, false},
    };
    for (const HitCase& c : cases) {
        MouseAreas areas;
        areas.registered = true;  // an empty parent box: the whole gauge
        areas.children.push_back(c.box);
        const MouseHit hit = areas.HitTest(c.x, c.y, INT_MAX, INT_MAX);
        EXPECT_EQ(hit.in_area, c.inside) << c.box.x << "," << c.box.y << " " << c.box.w << "x" << c.box.h
                                         << " at " << c.x << "," << c.y;
    }
}

// A module's areas must lie on its gauge: one reaching past an edge (or with
// a negative size) is refused, naming the area and the gauge's size.
TEST(MouseAreas, AreasOutsideTheGaugeAreRefusedByName) {
    struct Case {
        MouseArea parent, child;
        const char* refusal;  // empty when accepted
    };
    const Case cases[] = {
        {{}, {0, 0, 100, 50}, ""},                                  // the whole gauge, edge to edge
        {{0, 0, 100, 50}, {90, 40, 10, 10}, ""},
        {{}, {90, 40, 11, 10}, "area 0 (x 90, y 40, 11 x 10) reaches outside the gauge (100 x 50 pixels)"},
        {{}, {0, 45, 10, 6}, "area 0"},
        {{}, {-1, 0, 10, 10}, "area 0"},
        {{}, {5, 5, -3, 3}, "area 0"},
        {{}, {INT_MAX - 2, 0, INT_MAX, 10}, "area 0"},              // x + w past INT_MAX
        {{0, 0, 101, 50}, {0, 0, 1, 1}, "parent area (x 0, y 0, 101 x 50)"},
    };
    for (const Case& c : cases) {
        MouseAreas areas;
        areas.parent = c.parent;
        areas.children.push_back(c.child);
        std::string error;
        const bool accepted = CheckMouseAreasInside(areas, 100, 50, &error);
        EXPECT_EQ(accepted, *c.refusal == '\0') << c.refusal << ": " << error;
        if (!accepted) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

}  // namespace
