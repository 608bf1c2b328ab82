// The dial loaded as the host loads it, its five elements found by walking
// the chain from Linkage, and a recording services table installed.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/record_checks.h"
#include "tests/support/test_module.h"

// The only element of an element list, or null if the list is null, empty
// or holds more than one element.
ElementHeader* OnlyElementOf(ElementHeader** list);

class DialTest : public ::testing::Test {
protected:
    void SetUp() override;

    TestModule module{DIAL_GAUGE_PATH};
    RecordingServices services;
    char image_record[16] = {};

    StaticImageElement* background = nullptr;
    IconElement* off_flag = nullptr;
    NeedleElement* mach_card = nullptr;
    NeedleElement* index_pointer = nullptr;
    NeedleElement* pointer_disc = nullptr;
};
