/*
 * Checks that name=value text turns into host choices and back. ApplyHostChoice edits a
 * HostChoices in place, and NonDefaultChoices and HostDescription report what differs from the
 * defaults. OneChangeVariants supplies settings that go through the same round trip. Expected
 * words, counts and error texts are written out here, so they have to move with the list of
 * choices.
 */
#include "host/elements/host_choices.h"

#include <gtest/gtest.h>

TEST(HostChoices, DefaultsAreTheHostAsItWas) {
    const HostChoices host;
    EXPECT_EQ(HostDescription(host), "default host");
    EXPECT_TRUE(NonDefaultChoices(host).empty());
    EXPECT_EQ(host.update_rate, 20);
    // The first value listed is the default of every choice.
    for (size_t i = 0; i < static_cast<size_t>(HostChoice::kCount); ++i) {
        const HostChoice choice = static_cast<HostChoice>(i);
        EXPECT_EQ(ValueWord(host, choice), InfoOf(choice).values.front().word) << InfoOf(choice).name;
    }
}

TEST(HostChoices, EveryVariantIsOneChangeFromTheDefault) {
    const std::vector<std::string> variants = OneChangeVariants();
    // The terms add up to 15, which has to follow the list OneChangeVariants returns.
    EXPECT_EQ(variants.size(), 1u + 2 + 1 + 1 + 1 + 1 + 4 + 2 + 2);
    for (const std::string& variant : variants) {
        HostChoices host;
        std::string error;
        ASSERT_TRUE(ApplyHostChoice(variant, &host, &error)) << variant << ": " << error;
        // The text reported back must equal the text applied, so a variant is spelled just as
        // NonDefaultChoices writes it.
        EXPECT_EQ(NonDefaultChoices(host), std::vector<std::string>{variant});
        EXPECT_NE(host, HostChoices());
    }
}

TEST(HostChoices, SettingsAreReadAndBadOnesListTheValidOnes) {
    HostChoices host;
    std::string error;
    ASSERT_TRUE(ApplyHostChoice("element-order=bottom-first", &host, &error));
    ASSERT_TRUE(ApplyHostChoice("update-rate=12.5", &host, &error));
    ASSERT_TRUE(ApplyHostChoice("card-pivot=record", &host, &error));
    EXPECT_EQ(host.element_order, ElementOrder::kBottomFirst);
    EXPECT_EQ(host.card_pivot, CardPivot::kRecord);
    // The order is fixed, not the order applied: update-rate was set before card-pivot yet comes
    // last.
    EXPECT_EQ(HostDescription(host), "element-order=bottom-first, card-pivot=record, update-rate=12.5");
    // Setting a choice back to its default drops it from the description.
    ASSERT_TRUE(ApplyHostChoice("update-rate=20", &host, &error));
    ASSERT_TRUE(ApplyHostChoice("element-order=top-first", &host, &error));
    EXPECT_EQ(HostDescription(host), "card-pivot=record");

    struct Bad {
        const char* setting;
        const char* says;
    };
    // 1e400 is beyond the range of a double, and Absent differs from a valid word only in case.
    const Bad bad[] = {
        {"element-order=sideways", "element-order is one of top-first, bottom-first"},
        {"element-orders=top-first", "no host choice 'element-orders'; the choices are element-order, angle-range"},
        {"window", "window needs a value: window=VALUE, VALUE one of main, fallback, none"},
        {"update-rate=0", "a number from 1 to 200"},
        {"update-rate=fast", "a number from 1 to 200"},
        {"update-rate=", "a number from 1 to 200"},
        {"update-rate=nan", "a number from 1 to 200"},
        {"update-rate=1e400", "a number from 1 to 200"},
        {"sound-device=Absent", "sound-device is one of present, absent, loses-buffers"},
        {"", "no host choice ''"},
    };
    for (const Bad& b : bad) {
        HostChoices untouched;
        // Emptied so that the previous case's message cannot satisfy the search below.
        error.clear();
        EXPECT_FALSE(ApplyHostChoice(b.setting, &untouched, &error)) << b.setting;
        EXPECT_NE(error.find(b.says), std::string::npos) << b.setting << ": " << error;
        EXPECT_EQ(untouched, HostChoices()) << b.setting;
    }
}
