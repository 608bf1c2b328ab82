// The lamps' records as the host reads them through Linkage, and the service
// calls of their gauge routines.
#include <cstring>

#include "tests/lamp/lamp_fixture.h"

namespace {

using LampRecords = LampTest;

// The tests run once for each lamp and look at a module from two sides. The first test reads the
// records reachable through Linkage; the others drive the gauge routines and inspect the service
// calls recorded in lamp().services.calls. Pointers a test cannot name directly, such as the mouse
// list and the standalone variables, are learned from those calls, so Install or Initialize must
// run before they are used. Clearing the record between steps keeps the calls of one routine apart
// from those of the next.
TEST_P(LampRecords, HeaderAndElementTree) {
    GaugeHeader* h = lamp().header();
    EXPECT_EQ(Copy(lamp().module.linkage()->gauges[1]), nullptr);
    EXPECT_EQ(h->version, 610u);
    EXPECT_STREQ(h->gauge_name, GetParam()->gauge_name);
    EXPECT_EQ(h->default_width, 150u);
    EXPECT_EQ(h->reserved1, 0u);
    EXPECT_TRUE(AllZero(h->reserved2));
    for (GaugeRoutine routine : {h->gauge_query, h->gauge_initialize, h->gauge_update, h->gauge_draw, h->gauge_kill})
        EXPECT_NE(routine, nullptr);
    EXPECT_NE(Copy(h->gauge_install), nullptr);
    EXPECT_NE(Copy(h->gauge_generate), nullptr);
    // A null here ends the test before the element records below are read.
    ASSERT_NE(Copy(h->elements[0]), nullptr);
    EXPECT_EQ(Copy(h->elements[1]), nullptr) << "the top list holds the background only";

    const ElementHeader& bg = lamp().background()->header;
    const IconElement& icon = *lamp().icon();
    EXPECT_EQ(Copy(bg.next[1]), nullptr) << "the background's next list holds the icon only";
    struct Expected {
        const char* name;
        const ElementHeader& e;
        uint32_t type, resource, flags;
        bool has_next;
    };
    // One loop checks both elements against their own row. Only the background has a next list,
    // because the icon is the last element of the tree.
    for (const Expected& x : {Expected{"background", bg, ELEMENT_STATIC_IMAGE, 4096, 3, true},
                              Expected{"icon", icon.header, ELEMENT_ICON, 8192, 7, false}}) {
        SCOPED_TRACE(x.name);
        EXPECT_EQ(x.e.element_type, x.type);
        EXPECT_EQ(x.e.resource_id, x.resource);
        // The OR of the four values is 0 only if each of them is 0, so a single nonzero offset or
        // pivot fails the check.
        EXPECT_EQ(x.e.position_x | x.e.position_y | x.e.pivot_x | x.e.pivot_y, 0);
        EXPECT_EQ(Copy(x.e.gauge), h);
        EXPECT_EQ(Copy(x.e.next) != nullptr, x.has_next);
        EXPECT_EQ(x.e.image_flags, x.flags);
        EXPECT_TRUE(AllZero(x.e.reserved1) && x.e.reserved2 == 0 && AllZero(x.e.reserved3));
        // This must stop the test on null, since the next line reads through the pointer.
        ASSERT_NE(Copy(x.e.failures), nullptr);
        EXPECT_EQ(x.e.failures->key | x.e.failures->action | x.e.failures->reserved, 0u) << "an empty failure list";
    }
    EXPECT_EQ(Copy(bg.failures), Copy(icon.header.failures)) << "both elements share one failure list";
    EXPECT_EQ(Copy(lamp().background()->image), nullptr);
    EXPECT_TRUE(AllZero(lamp().background()->reserved));

    EXPECT_EQ(icon.var.var_id, GetParam()->icon_var_id);
    EXPECT_TRUE(AllZero(icon.var.reserved1) && AllZero(icon.var.reserved2));
    // No update has run yet, so the variable still holds the value built into the module.
    EXPECT_EQ(Copy(icon.var.value), 0.0);
    EXPECT_NE(Copy(icon.value_callback), nullptr);
    EXPECT_EQ(icon.state_count, 2u);
    EXPECT_TRUE(AllZero(icon.reserved1) && AllZero(icon.reserved2));
}

TEST_P(LampRecords, MouseListIsAParentWithoutChildren) {
    lamp().Install();
    // Install's second call carries the mouse list as its first argument, so without two calls
    // there is no list to read.
    ASSERT_GE(lamp().services.calls.size(), 2u);
    const MouseRect* m = reinterpret_cast<const MouseRect*>(lamp().services.calls[1].args[0]);
    // The order matters: the parent is closed directly after it opens, which leaves it no
    // children, and then the list itself ends.
    const uint32_t types[] = {MOUSE_RECT_PARENT, MOUSE_RECT_END_OF_PARENT, MOUSE_RECT_END_OF_LIST};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m[i].rect_type, types[i]);
        EXPECT_EQ(m[i].box_x | m[i].box_y | m[i].box_w | m[i].box_h, 0);
        EXPECT_EQ(m[i].cursor, -1);
        EXPECT_EQ(m[i].help_id | m[i].event_flags | m[i].event_id, 0u);
        EXPECT_EQ(Copy(m[i].mouse_function), nullptr);
        EXPECT_EQ(Copy(m[i].function_data), nullptr);
    }
}

TEST_P(LampRecords, EachRoutineMakesItsServiceCallsInOrder) {
    // The record only lends its address. Install must pass the address 4 bytes into it, which A
    // holds below.
    char image_record[16];
    lamp().services.image_record = image_record;
    // An unusual value shows that a routine passes on what the service returned; a fixed 0 or 1 of
    // its own would not match.
    lamp().services.result = 0x5A5A1234;
    GaugeHeader* h = lamp().header();
    // This first install is there to reveal the mouse list's address M, which the table then
    // expects from every later call that takes the list.
    h->gauge_install(0xCAFEF00D);
    ASSERT_EQ(lamp().services.calls.size(), 3u);
    const uintptr_t E = W(lamp().background()), H = W(h), M = lamp().services.calls[1].args[0];
    const uintptr_t A = W(image_record) + 4;
    // Both variables must be bound before the table is built, because their addresses VA and VB
    // are part of the expected calls.
    lamp().Initialize();
    const std::vector<ModuleVar*> vars = lamp().BoundVars();
    ASSERT_EQ(vars.size(), 2u);
    const uintptr_t VA = W(vars[0]), VB = W(vars[1]);

    // The lambdas capture nothing, so they convert to plain function pointers; the arguments
    // 0xCAFEF00D and 7 are written into them and must reach the services unchanged.
    struct Case {
        const char* routine;
        uint32_t (*run)(GaugeHeader*);
        std::vector<ServiceCall> expected;
    };
    const Case cases[] = {
        {"query", [](GaugeHeader* g) { return g->gauge_query(); }, {{SERVICE_QUERY_ELEMENTS, {E}}}},
        {"install", [](GaugeHeader* g) { return g->gauge_install(0xCAFEF00D); },
         {{SERVICE_INSTALL_ELEMENTS, {E, 0xCAFEF00D}}, {SERVICE_INSTALL_MOUSE_RECTS, {M, H, A}},
          {SERVICE_REGISTER_MOUSE_RECTS, {M, H}}}},
        {"initialize", [](GaugeHeader* g) { return g->gauge_initialize(); },
         {{SERVICE_BIND_VAR, {VA}}, {SERVICE_BIND_VAR, {VB}}, {SERVICE_INITIALIZE_ELEMENTS, {E}}}},
        {"update", [](GaugeHeader* g) { return g->gauge_update(); }, {{SERVICE_UPDATE_ELEMENTS, {E}}}},
        {"generate", [](GaugeHeader* g) { return g->gauge_generate(7); }, {{SERVICE_GENERATE_ELEMENTS, {E, 7}}}},
        {"draw", [](GaugeHeader* g) { return g->gauge_draw(); }, {{SERVICE_DRAW_ELEMENTS, {E}}}},
        {"kill", [](GaugeHeader* g) { return g->gauge_kill(); },
         {{SERVICE_UNREGISTER_MOUSE_RECTS, {M, H}}, {SERVICE_KILL_ELEMENTS, {E}}}},
    };
    for (const Case& c : cases) {
        // Without this, calls from the earlier install, initialize or the previous row would be
        // compared too.
        lamp().services.calls.clear();
        EXPECT_EQ(c.run(h), lamp().services.result) << c.routine << " hands back its last service's result";
        EXPECT_EQ(lamp().services.calls, c.expected) << c.routine;
    }
}

// Initialize opens the sound before its service calls; kill closes it before its own.
TEST_P(LampRecords, SoundIsOpenedFirstInInitializeAndClosedFirstInKill) {
    lamp().Install();
    // Dropping Install's calls makes index 0 the first call of Initialize.
    lamp().services.calls.clear();
    lamp().Initialize();
    lamp().Kill();
    const std::vector<uint32_t> slots = {SERVICE_BIND_VAR, SERVICE_BIND_VAR, SERVICE_INITIALIZE_ELEMENTS,
                                         SERVICE_UNREGISTER_MOUSE_RECTS, SERVICE_KILL_ELEMENTS};
    // Entry i belongs to slots[i]. The first three calls come from Initialize and the last two
    // from Kill, so the change from true to false falls exactly between the routines.
    const std::vector<bool> open = {true, true, true, false, false};
    ASSERT_EQ(lamp().services.calls.size(), slots.size());
    // There must be one sound count per recorded call, or index i would pair a count with another
    // call.
    ASSERT_EQ(lamp().sound_objects_at_call.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(lamp().services.calls[i].slot, slots[i]) << i;
        EXPECT_EQ(lamp().sound_objects_at_call[i] > 0, open[i]) << "sound open at call " << i;
    }
}

TEST_P(LampRecords, StandaloneVariablesAreBoundAThenB) {
    lamp().Install();
    lamp().Initialize();
    const std::vector<ModuleVar*> vars = lamp().BoundVars();
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0]->var_id, 1u);
    EXPECT_EQ(vars[1]->var_id, GetParam()->var_b_id);
    for (ModuleVar* var : vars) {
        EXPECT_TRUE(AllZero(var->reserved1) && AllZero(var->reserved2));
        // The addresses are compared, because a standalone variable could have the same id as the
        // icon's and still be a separate record.
        EXPECT_NE(var, &lamp().icon()->var) << "standalone, not the icon's own";
    }
    EXPECT_NE(vars[0], vars[1]);
}

// Only the flap lamp reads a standalone variable; what the host writes into
// the others changes nothing the lamp shows or plays.
TEST_P(LampRecords, UnreadVariablesChangeNothing) {
    lamp().Install();
    lamp().Initialize();
    const std::vector<ModuleVar*> vars = lamp().BoundVars();
    ASSERT_EQ(vars.size(), 2u);
    // The first variable is unread in both lamps; the second joins it only where the lamp does not
    // refresh it on update.
    std::vector<ModuleVar*> unread = {vars[0]};
    if (!GetParam()->refreshes_var_b) unread.push_back(vars[1]);
    // The values lie on both sides of the lamps' limits of 20 and 9000, so a lamp that did read
    // the variable would give a wrong answer for at least one of them.
    for (double poke : {0.0, 1e9, -1e9, 20000.0}) {
        for (ModuleVar* var : unread) var->value = poke;
        EXPECT_EQ(lamp().Update(GetParam()->lit), 1.0) << poke;
        EXPECT_EQ(lamp().Update(GetParam()->dark), 0.0) << poke;
    }
}

// The tests get their lamp from GetParam(), so their bodies run only through this instantiation.
INSTANTIATE_FOR_BOTH_LAMPS(LampRecords);

}  // namespace
