// Mouse areas of the dial: which points belong to which area, what the host
// reports there, and how clicks move the index speed.
#include "tests/cockpit/dial_fixture.h"

namespace {

// Probes the dial's two mouse areas by point, then clicks in and around them and follows the index
// speed and its pointer. Each test opens its own panel, so no clicked value carries over.
struct HitCase {
    int x, y;
    bool in_area;
    uint32_t event_id;
    int32_t cursor;
    uint32_t help_id;
};

TEST(DialMouse, HitTestFollowsTheChildBoxes) {
    // Edges are inclusive: the left area spans x 216 to 245, the right one 247 to 276, both y 247
    // to 302. Column 246 belongs to neither. A point in no area still reports gauge 0, with event
    // 0, cursor -1 and its own help id.
    const HitCase cases[] = {
        {216, 247, true, 0x10169, 2, 0xA440},  {245, 302, true, 0x10169, 2, 0xA440},
        {230, 275, true, 0x10169, 2, 0xA440},  {246, 275, false, 0, -1, 0xA003},   // between the areas
        {247, 247, true, 0x10168, 1, 0xA440},  {276, 302, true, 0x10168, 1, 0xA440},
        {277, 275, false, 0, -1, 0xA003},      {215, 275, false, 0, -1, 0xA003},
        {230, 303, false, 0, -1, 0xA003},      {260, 303, false, 0, -1, 0xA003},   // below the areas
        {230, 246, false, 0, -1, 0xA003},      {146, 153, false, 0, -1, 0xA003},
    };
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    for (const HitCase& c : cases) {
        PanelClick click = panel->HitTest(c.x, c.y);
        EXPECT_EQ(click.gauge, 0) << c.x << "," << c.y;
        EXPECT_EQ(click.hit.in_area, c.in_area) << c.x << "," << c.y;
        EXPECT_EQ(click.hit.event_id, c.event_id) << c.x << "," << c.y;
        EXPECT_EQ(click.hit.cursor, c.cursor) << c.x << "," << c.y;
        EXPECT_EQ(click.hit.help_id, c.help_id) << c.x << "," << c.y;
    }
    EXPECT_EQ(panel->HitTest(293, 10).gauge, -1) << "outside the gauge";
}

TEST(DialMouse, ClicksMoveTheIndexSpeedByTheEventMap) {
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    panel->variables().Set(kIndexSpeed, 140);
    struct ClickCase {
        int x, y;
        double after;
    };
    // The clicks add up from 140: two on the right area reach 142, one on the left returns to 141,
    // and the last two hit no area.
    const ClickCase clicks[] = {{260, 260, 141}, {260, 260, 142}, {230, 260, 141}, {246, 260, 141}, {230, 303, 141}};
    for (const ClickCase& c : clicks) {
        panel->Click(c.x, c.y);
        EXPECT_EQ(panel->variables().Get(kIndexSpeed), c.after) << c.x << "," << c.y;
    }
    // The variable changes with the click itself, but the pointer's angle is read only after a
    // step.
    ASSERT_TRUE(panel->Step());
    double before = panel->gauges()[0]->elements()[kIndexPointer].angle;
    for (int i = 0; i < 10; ++i) panel->Click(260, 260);
    ASSERT_TRUE(panel->Step());
    // Adding 360 before the remainder keeps a turn through zero positive; a turn back by 5 degrees
    // would read 355 and fail the upper limit.
    double turned = std::fmod(panel->gauges()[0]->elements()[kIndexPointer].angle - before + 360.0, 360.0);
    EXPECT_GT(turned, 0.0) << "the index pointer moves clockwise";
    EXPECT_LT(turned, 20.0);
}

}  // namespace
