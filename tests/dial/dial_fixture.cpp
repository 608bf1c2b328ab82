/*
 * Climbs from the module header's element list through each element's next list and keeps a typed
 * pointer to every layer of the dial. The casts rest on the position in the chain alone, so each
 * list must hold exactly one element. A failed assertion ends the set-up and leaves the later
 * pointers null.
 */
#include "tests/dial/dial_fixture.h"

ElementHeader* OnlyElementOf(ElementHeader** list) {
    if (list == nullptr || list[0] == nullptr || list[1] != nullptr) return nullptr;
    return list[0];
}

void DialTest::SetUp() {
    ASSERT_TRUE(module.loaded()) << module.error();
    module.imports()->entries[0].import_ptr = services.table();
    services.image_record = image_record;

    // Bottom first: face, OFF flag, Mach card, index pointer, pointer disc.
    ElementHeader* e = OnlyElementOf(module.header()->elements);
    ASSERT_NE(e, nullptr) << "top list holds one element";
    background = reinterpret_cast<StaticImageElement*>(e);
    // The assignment sits inside the assertion, so the following e->next is read only from an
    // element known not to be null.
    ASSERT_NE(e = OnlyElementOf(e->next), nullptr) << "over the face";
    off_flag = reinterpret_cast<IconElement*>(e);
    ASSERT_NE(e = OnlyElementOf(e->next), nullptr) << "over the OFF flag";
    mach_card = reinterpret_cast<NeedleElement*>(e);
    ASSERT_NE(e = OnlyElementOf(e->next), nullptr) << "over the Mach card";
    index_pointer = reinterpret_cast<NeedleElement*>(e);
    ASSERT_NE(e = OnlyElementOf(e->next), nullptr) << "over the index pointer";
    pointer_disc = reinterpret_cast<NeedleElement*>(e);
}
