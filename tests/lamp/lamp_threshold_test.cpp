// Where each lamp lights: the pressure lamp below 20 on its scaled pressure,
// the flap lamp above 150 knots with the flap input above 9000.
#include <cmath>
#include <limits>

#include "tests/lamp/lamp_fixture.h"

namespace {

// Host values on and around each limit are fed to a lamp, and both its icon value and its sound
// calls are compared with the expected state. ExpectThresholds does this for a table of cases,
// returning the lamp to dark before each, so the cases do not depend on their order. The two lamps
// have separate suites because their rules differ, also for NaN: it lights the pressure lamp but
// keeps the flap lamp dark.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The input holds the host value first and the flap input second; the pressure cases leave the
// second at 0.
struct ThresholdCase {
    const char* name;
    LampInput input;
    bool lit;
};

// Runs each case from a dark lamp: a lit result must also start the warning,
// a dark one mute it.
void ExpectThresholds(LoadedLamp& lamp, const std::vector<ThresholdCase>& cases) {
    for (const ThresholdCase& c : cases) {
        lamp.Update(lamp.lamp.dark);
        // Discards the sound calls made so far, including those of the dark update, so that only
        // the case's own calls are compared.
        TakeSoundCalls();
        EXPECT_EQ(lamp.Update(c.input), c.lit ? 1.0 : 0.0) << c.name;
        // The order is part of the check: full volume comes before play. A dark result must make
        // its one silencing call even though the lamp was dark already.
        EXPECT_EQ(TakeSoundCalls(), c.lit ? (std::vector<SoundCall>{kFullVolume, kPlay})
                                          : (std::vector<SoundCall>{kSilence}))
            << c.name;
    }
}

// The host value whose pressure is exactly 20: 20 x 16384 / 55, to the nearest double.
double ExactlyTwenty() {
    // The value is about 5957.818. Since rounding could move the result off 20, the conversion is
    // repeated here in the form value / 16384 x 55 and checked.
    const double value = 20.0 * 16384.0 / 55.0;
    EXPECT_EQ(value / 16384.0 * 55.0, 20.0) << "the case needs a value that reads exactly 20";
    return value;
}

using PressThresholds = LampTest;

TEST_P(PressThresholds, LitBelowTwentyAndWhenNotANumber) {
    Start();
    const double twenty = ExactlyTwenty();
    // This is the closest double below the limit; the ASSERT makes sure that its scaled pressure
    // does not round back up to 20.
    const double just_below = std::nextafter(twenty, 0.0);
    ASSERT_LT(just_below / 16384.0 * 55.0, 20.0);
    // NaN compares false with everything, so a lamp that lit on "pressure < 20" would stay dark
    // for it. The NaN row therefore fixes the rule as "not at or above 20".
    ExpectThresholds(lamp(), {
                                 {"0 reads 0", {0.0, 0}, true},
                                 {"5957 reads 19.997", {5957.0, 0}, true},
                                 {"5958 reads 20.0006", {5958.0, 0}, false},
                                 {"exactly 20", {twenty, 0}, false},
                                 {"one step below 20", {just_below, 0}, true},
                                 {"16384 reads 55", {16384.0, 0}, false},
                                 {"negative", {-1.0, 0}, true},
                                 {"not a number", {kNaN, 0}, true},
                                 {"infinite", {kInf, 0}, false},
                                 {"minus infinity", {-kInf, 0}, true},
                                 {"largest double", {std::numeric_limits<double>::max(), 0}, false},
                             });
}

using OverspdThresholds = LampTest;

TEST_P(OverspdThresholds, LitAbove150KnotsWithFlapInputAbove9000) {
    Start();
    // Both limits are strict, so exactly 150 or exactly 9000 stays dark. NaN on either side also
    // stays dark, because a "greater than" comparison with it is false.
    ExpectThresholds(lamp(), {
                                 {"150 knots", {150.0, 10000.0}, false},
                                 {"150.5 knots", {150.5, 10000.0}, true},
                                 {"flap input exactly 9000", {200.0, 9000.0}, false},
                                 {"flap input 9000.5", {200.0, 9000.5}, true},
                                 {"flap input 0", {200.0, 0.0}, false},
                                 {"100 knots, flap input high", {100.0, 1e9}, false},
                                 {"100 knots, flap input 0", {100.0, 0.0}, false},
                                 {"speed not a number", {kNaN, 10000.0}, false},
                                 {"flap input not a number", {200.0, kNaN}, false},
                                 {"both infinite", {kInf, kInf}, true},
                                 {"speed minus infinity", {-kInf, 10000.0}, false},
                             });
}

// The flap input is refreshed before it is compared: what the variable held
// from before counts for nothing.
TEST_P(OverspdThresholds, ComparesTheFlapInputOfThisUpdate) {
    lamp().Install();
    lamp().Initialize();
    const std::vector<ModuleVar*> vars = lamp().BoundVars();
    ASSERT_EQ(vars.size(), 2u);
    // The second variable bound is the flap input; the pointer leads to the module's own record,
    // so the test can plant an old value in it.
    ModuleVar* flap = vars[1];
    struct Case {
        // The old and the refreshed value call for different results. In the first row a lamp that
        // compared the old 10000 at 200 knots would light, while the refreshed 0 must keep it
        // dark.
        double before, refreshed;
        bool lit;
    } cases[] = {{10000.0, 0.0, false}, {0.0, 10000.0, true}, {10000.0, 9000.0, false}};
    for (const Case& c : cases) {
        flap->value = c.before;
        EXPECT_EQ(lamp().Update({200.0, c.refreshed}), c.lit ? 1.0 : 0.0) << c.before << " -> " << c.refreshed;
        // The refreshed value must also stay in the variable, in place of the planted one.
        EXPECT_EQ(Copy(flap->value), c.refreshed);
    }
}

// Each suite gets only the lamp whose rule it tests, unlike the record tests, which run for both.
INSTANTIATE_TEST_SUITE_P(Press, PressThresholds, ::testing::Values(&kPressLamp), LampName);
INSTANTIATE_TEST_SUITE_P(Overspd, OverspdThresholds, ::testing::Values(&kOverspdLamp), LampName);

}  // namespace
