// Angle expectations are judged as directions: a host may keep a needle's
// angle in 0-360, in -180-180 or never wrapped, and the same direction is
// the same angle whichever it keeps.
#include <gtest/gtest.h>

#include "host/proof/table_reading.h"

namespace {

TEST(AngleJudging, AnglesAreApartAsDirections) {
    struct Case {
        double seen, expected, apart;
    };
    const Case cases[] = {
        {-0.05, 359.9, 0.05},   // 359.9±0.2 holds for a needle kept at -0.05
        {359.95, -0.05, 0.0},   // and the other way round
        {180, -180, 0},         // both ends of -180-180
        {719.9, -0.1, 0},       // two turns, unwrapped
        {-350, 10, 0},          // a turn the other way
        {10, 350, 20},          // the short way round
        {0, 180, 180},          // the farthest apart
        {-90, 90, 180},
        {137.5, 137.4, 0.1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(AngleApart(c.seen, c.expected), c.apart, 1e-9) << c.seen << " vs " << c.expected;
        EXPECT_NEAR(AngleApart(c.expected, c.seen), c.apart, 1e-9) << c.expected << " vs " << c.seen;
    }
}

}  // namespace
