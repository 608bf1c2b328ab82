/*
 * Runs tables of texts through ParseNumber and ParseInteger, and several spellings of a key
 * through FindVariable. Each call reports failure through its return value, and the tests read the
 * parsed value only after a success. The error text is checked as well for refused numbers and for
 * an unknown name.
 */
#include "host/preview/request_parsing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct NumberCase {
    const char* text;
    bool ok;
    double value;
};

TEST(ParseNumber, AcceptsOnlyWholeFiniteNumbers) {
    const NumberCase cases[] = {
        {"250", true, 250},   {" 0.82\n", true, 0.82}, {"-5e2", true, -500}, {"1e308", true, 1e308},
        {"", false, 0},       {"  ", false, 0},        {"abc", false, 0},   {"12kt", false, 0},
        {"nan", false, 0},    {"inf", false, 0},       {"1e999", false, 0}, {"1 2", false, 0},
        {"0x", false, 0},
    };
    for (const NumberCase& c : cases) {
        double value = -1;
        std::string error;
        EXPECT_EQ(ParseNumber(c.text, &value, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_NE(error.find("not a number"), std::string::npos) << c.text;
        }
    }
}

struct IntegerCase {
    const char* text;
    bool ok;
    int64_t value;
};

TEST(ParseInteger, RangeAndBases) {
    // The limits 0 and 100 are themselves accepted, while -1 and 101 are refused. Hexadecimal
    // reads as 3 * 16 + 13 = 61 for 0x3D, and the twenty-digit text is larger than an int64_t can
    // hold.
    const IntegerCase cases[] = {
        {"0", true, 0}, {"0x3D", true, 61}, {"100", true, 100}, {"101", false, 0},
        {"-1", false, 0}, {"1.5", false, 0}, {"", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const IntegerCase& c : cases) {
        int64_t value = -1;
        std::string error;
        EXPECT_EQ(ParseInteger(c.text, 0, 100, &value, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(FindVariable, ByNameDecimalOrHexIdAndListsKnownOnMiss) {
    // The ids are 61 (0x3D) and 329 (1 * 256 + 4 * 16 + 9, so 0x149), which is how the error for
    // an unknown name lists them.
    const std::vector<PreviewVariable> variables = {{0x3D, "airspeed", "kt", 0, {}}, {329, "flaps", "", 0, {}}};
    std::string error;
    for (const char* key : {"airspeed", "61", "0x3D", "0x3d"}) {
        const PreviewVariable* found = FindVariable(variables, key, &error);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->id, 0x3Du) << key;
    }
    EXPECT_EQ(FindVariable(variables, "mach", &error), nullptr);
    EXPECT_NE(error.find("airspeed (0x3D), flaps (0x149)"), std::string::npos) << error;
    EXPECT_EQ(FindVariable(variables, "62", &error), nullptr);
}

}  // namespace
