// The dial's static data as the host finds it through Linkage: the header,
// the element chain, calibration tables, failure lists and mouse areas.
#include <set>

#include "tests/dial/dial_fixture.h"

namespace {

// The seven routine pointers are only tested for being set here; what query, install, update and
// draw pass to the host is checked by the tests that call them.
TEST_F(DialTest, HeaderDescribesTheDial) {
    GaugeHeader* h = module.header();
    // Slot 1 of the gauge array must be null, so a host walking the array stops after one gauge.
    EXPECT_EQ(Field(module.linkage()->gauges[1]), nullptr);
    EXPECT_EQ(h->version, 610u);
    EXPECT_STREQ(Field(h->gauge_name), "TVK_speed.dial");
    EXPECT_EQ(h->default_width, 293u);
    EXPECT_EQ(h->reserved1, 0u);
    EXPECT_TRUE(AllZero(h->reserved2));
    // The routines differ in signature (gauge_install takes an argument, gauge_query none), so W
    // turns each into a plain number that a single loop can compare with zero.
    for (auto routine : {W(reinterpret_cast<void*>(h->gauge_query)), W(reinterpret_cast<void*>(h->gauge_install)),
                         W(reinterpret_cast<void*>(h->gauge_initialize)), W(reinterpret_cast<void*>(h->gauge_update)),
                         W(reinterpret_cast<void*>(h->gauge_generate)), W(reinterpret_cast<void*>(h->gauge_draw)),
                         W(reinterpret_cast<void*>(h->gauge_kill))})
        EXPECT_NE(routine, 0u);
}

TEST_F(DialTest, ChainReachesFiveDistinctElementsAndEndsAtTheDisc) {
    // SetUp walked the chain one single-element list at a time.
    const std::set<const void*> distinct = {background, off_flag, mach_card, index_pointer, pointer_disc};
    // A set keeps one copy of equal pointers, so a chain that led back to an earlier element would
    // leave fewer than 5.
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(Field(pointer_disc->header.next), nullptr);
}

TEST_F(DialTest, EveryElementFieldHoldsItsSuppliedValue) {
    // The addresses of the failure lists are known only at run time, so a row names the list it
    // expects and the loop turns that name into a pointer.
    enum class Failures { None, Needle, Flag };
    struct Row {
        const char* name;
        ElementHeader* e;
        uint32_t type, resource;
        int position_x, position_y, pivot_x, pivot_y;
        Failures failures;
        uint32_t flags;
    };
    // The three needles stand on the same point, 146, 153, and so share one centre. MachCard and
    // PointerDisc also share the pivot 87, 87, while IndexPointer has its pivot at x 0, on the
    // left edge of its bitmap.
    const Row rows[] = {
        {"DialBackground", &background->header, 0, 4096, 0, 0, 0, 0, Failures::None, 0x4001},
        {"OffFlag", &off_flag->header, 4, 8195, 25, 69, 0, 0, Failures::Flag, 0x4003},
        {"MachCard", &mach_card->header, 1, 8201, 146, 153, 87, 87, Failures::Needle, 0x4003},
        {"IndexPointer", &index_pointer->header, 1, 8208, 146, 153, 0, 4, Failures::None, 0x4003},
        {"PointerDisc", &pointer_disc->header, 1, 8192, 146, 153, 87, 87, Failures::Needle, 0x4003},
    };
    // One element of each kind supplies the address for the comparison. The PointerDisc row then
    // shows that both needles point to the very same list, not merely to one with equal contents.
    FailureRecord* needle_failures = mach_card->header.failures;
    FailureRecord* flag_failures = off_flag->header.failures;
    // A null list would make the Needle or Flag rows look the same as None, so the test stops here
    // in that case.
    ASSERT_NE(needle_failures, nullptr);
    ASSERT_NE(flag_failures, nullptr);
    EXPECT_NE(needle_failures, flag_failures);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.e->element_type, r.type);
        EXPECT_EQ(r.e->resource_id, r.resource);
        EXPECT_EQ(r.e->position_x, r.position_x);
        EXPECT_EQ(r.e->position_y, r.position_y);
        EXPECT_EQ(r.e->pivot_x, r.pivot_x);
        EXPECT_EQ(r.e->pivot_y, r.pivot_y);
        EXPECT_EQ(Field(r.e->gauge), module.header());
        const FailureRecord* expected_failures = r.failures == Failures::None     ? nullptr
                                                 : r.failures == Failures::Needle ? needle_failures
                                                                                  : flag_failures;
        EXPECT_EQ(Field(r.e->failures), expected_failures);
        EXPECT_EQ(r.e->image_flags, r.flags);
        EXPECT_TRUE(AllZero(r.e->reserved1) && r.e->reserved2 == 0 && AllZero(r.e->reserved3));
    }
    EXPECT_EQ(Field(background->image), nullptr);
    EXPECT_TRUE(AllZero(background->reserved));
}

TEST_F(DialTest, VariablesCallbacksAndTablesOfTheElements) {
    struct Row {
        const char* name;
        ModuleVar* var;
        uint32_t var_id;
    };
    const Row vars[] = {
        {"OffFlag", &off_flag->var, 1},
        {"MachCard", &mach_card->var, 0x40},
        {"IndexPointer", &index_pointer->var, 0x74},
        {"PointerDisc", &pointer_disc->var, 0x3D},
    };
    for (const Row& r : vars) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.var->var_id, r.var_id);
        EXPECT_TRUE(AllZero(r.var->reserved1) && AllZero(r.var->reserved2));
        EXPECT_EQ(Field(r.var->value), 0.0);
    }
    EXPECT_EQ(off_flag->state_count, 2u);
    EXPECT_TRUE(AllZero(off_flag->reserved1) && AllZero(off_flag->reserved2));

    // The two knots needles name one callback; each element has its own.
    EXPECT_EQ(Field(pointer_disc->value_callback), Field(index_pointer->value_callback));
    // Since the two knots needles are equal by the check above, this also sets MachCard's callback
    // apart from IndexPointer's.
    EXPECT_NE(Field(mach_card->value_callback), Field(pointer_disc->value_callback));
    EXPECT_NE(Field(off_flag->value_callback), nullptr);

    // The starting angle matters beyond each needle itself: MachCard's callback reads
    // PointerDisc's current_angle, and with 0.0 there a Mach variable of 0 gives 90 degrees.
    for (NeedleElement* n : {mach_card, index_pointer, pointer_disc}) {
        EXPECT_EQ(n->aux_point_x, 272);
        EXPECT_EQ(n->aux_point_y, 153);
        EXPECT_EQ(Field(n->current_angle), 0.0);
        EXPECT_TRUE(AllZero(n->reserved1) && AllZero(n->reserved2) && AllZero(n->reserved3));
    }
    // MachCard's callback returns an angle directly, so it has neither table nor entries. The
    // other two return knots, which need the 9 calibration points to become a direction.
    EXPECT_EQ(Field(mach_card->table), nullptr);
    EXPECT_EQ(mach_card->table_count, 0u);
    EXPECT_EQ(index_pointer->table_count, 9u);
    EXPECT_EQ(pointer_disc->table_count, 9u);
}

TEST_F(DialTest, EachKnotsNeedleHasItsOwnCopyOfTheCalibration) {
    // Each entry ties a point on the face to a speed. The entry for 150 knots is at 270, 153,
    // level with the needles' centre at 146, 153, so the needle points straight right there. The
    // end values 0 and 850 are also the limits to which the knots callback holds its result.
    const NonlinearityEntry expected[] = {
        {147, 25, 0.0, {}},   {219, 51, 100.0, {}}, {270, 153, 150.0, {}}, {229, 247, 200.0, {}},
        {118, 275, 300.0, {}}, {49, 233, 400.0, {}}, {22, 169, 500.0, {}},  {93, 40, 800.0, {}},
        {112, 31, 850.0, {}},
    };
    const NonlinearityEntry* disc = pointer_disc->table;
    const NonlinearityEntry* index = index_pointer->table;
    // Both tables are read entry by entry below, so a null pointer has to end the test first.
    ASSERT_NE(disc, nullptr);
    // One array must end no later than the other begins. Tables that touch, with index equal to
    // disc + 9, still pass; a shared or partly shared table fails.
    ASSERT_NE(index, nullptr);
    // Separate, non-overlapping arrays: the host writes into each entry.
    EXPECT_TRUE(disc + 9 <= index || index + 9 <= disc);
    for (const NonlinearityEntry* table : {disc, index})
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(testing::Message() << (table == disc ? "PointerDisc" : "IndexPointer") << " entry " << i);
            EXPECT_EQ(table[i].x, expected[i].x);
            EXPECT_EQ(table[i].y, expected[i].y);
            EXPECT_EQ(Field(table[i].value), expected[i].value);
            EXPECT_TRUE(AllZero(table[i].reserved));
        }
}

TEST_F(DialTest, FailureListsEndAtKeyZero) {
    struct Row {
        const char* name;
        const FailureRecord* list;
        FailureRecord expected[3];
    };
    // The lists differ only in the action of their first record, 1 against 2. MachCard needs no
    // row, because it points to PointerDisc's list.
    const Row rows[] = {
        {"DialNeedleFailures", pointer_disc->header.failures, {{6, 1, 0}, {3, 2, 0}, {0, 0, 0}}},
        {"OffFlagFailures", off_flag->header.failures, {{6, 2, 0}, {3, 2, 0}, {0, 0, 0}}},
    };
    // All three records are compared, the closing one with key 0 included, since without it a
    // reader would run on past the list.
    for (const Row& r : rows)
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << r.name << " record " << i);
            EXPECT_EQ(r.list[i].key, r.expected[i].key);
            EXPECT_EQ(r.list[i].action, r.expected[i].action);
            EXPECT_EQ(r.list[i].reserved, 0u);
        }
}

TEST_F(DialTest, MouseListHasTwoClickableAreasSideBySide) {
    // The host meets the list when GaugeInstall hands it over.
    module.header()->gauge_install(0);
    // The calls are indexed up to 2 below, so the count must be certain first. The slot check that
    // follows matters as much, because only that service's first argument may be read as a mouse
    // list.
    ASSERT_EQ(services.calls.size(), 3u);
    ASSERT_EQ(services.calls[1].slot, SERVICE_INSTALL_MOUSE_RECTS);
    const MouseRect* list = reinterpret_cast<const MouseRect*>(services.calls[1].args[0]);
    EXPECT_EQ(services.calls[2].args[0], W(list)) << "the same list is registered";

    // The first area covers x 216 to 245 and the second begins at 247, which leaves column 246
    // between them free. Both are 30 by 56 and start at y 247.
    const MouseRect expected[] = {
        {1, 0, 0, 0, 0, -1, 0xA003, 0, 0, nullptr, nullptr},
        {2, 216, 247, 30, 56, 2, 0xA440, 0x20200000, 0x10169, nullptr, nullptr},
        {2, 247, 247, 30, 56, 1, 0xA440, 0x20200000, 0x10168, nullptr, nullptr},
        {3, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
        {0, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
    };
    for (int i = 0; i < 5; ++i) {
        // Messages count records from 1, so "record 2" is expected[1], the first clickable area.
        SCOPED_TRACE(testing::Message() << "record " << i + 1);
        const MouseRect& a = list[i];
        const MouseRect& e = expected[i];
        EXPECT_EQ(a.rect_type, e.rect_type);
        EXPECT_EQ(a.box_x, e.box_x);
        EXPECT_EQ(a.box_y, e.box_y);
        EXPECT_EQ(a.box_w, e.box_w);
        EXPECT_EQ(a.box_h, e.box_h);
        EXPECT_EQ(a.cursor, e.cursor);
        EXPECT_EQ(a.help_id, e.help_id);
        EXPECT_EQ(a.event_flags, e.event_flags);
        EXPECT_EQ(a.event_id, e.event_id);
        EXPECT_EQ(Field(a.mouse_function), nullptr);
        EXPECT_EQ(Field(a.function_data), nullptr);
    }
}

TEST_F(DialTest, RoutinesHandTheFaceElementToTheHost) {
    GaugeHeader* h = module.header();
    h->gauge_query();
    h->gauge_update();
    h->gauge_draw();
    // Query, update and draw must add up to three service calls; the loop alone would also pass on
    // an empty log.
    ASSERT_EQ(services.calls.size(), 3u);
    // The background is the head of the element chain, so from this one pointer the host can reach
    // the other four elements.
    for (const ServiceCall& call : services.calls) EXPECT_EQ(call.args[0], W(background)) << "slot " << call.slot;
}

}  // namespace
