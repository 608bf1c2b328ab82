// Needle angles from calibration tables, including scales that pass through
// the zero direction.
#include <gtest/gtest.h>

#include <cmath>

#include "host/elements/needle_angle.h"

namespace {

TEST(NeedleAngle, InterpolatesTheAngleTheShortWayRound) {
    // A scale running clockwise through east (0 degrees): 300 -> 30 -> 100.
    const std::vector<CalibrationPoint> table = {{0, 300}, {10, 30}, {20, 100}};
    struct Case {
        double value;
        double angle;
    };
    const Case cases[] = {
        {0, 300},  {5, 345},    {6, 354},  {20.0 / 3, 0},  {7, 3},     {10, 30},   {15, 65},
        {20, 100}, {-5, 300},   {25, 100}, {NAN, 300},     {INFINITY, 100},
    };
    for (const Case& c : cases) EXPECT_NEAR(TableAngle(table, c.value), c.angle, 1e-9) << c.value;
}

TEST(NeedleAngle, CounterClockwiseScale) {
    const std::vector<CalibrationPoint> table = {{0, 20}, {1, 340}};
    EXPECT_NEAR(TableAngle(table, 0.5), 0.0, 1e-9);
    EXPECT_NEAR(TableAngle(table, 0.75), 350.0, 1e-9);
}

TEST(NeedleAngle, NormalizedIntoAFullTurn) {
    struct Case {
        double in, out;
    };
    const Case cases[] = {{0, 0}, {360, 0}, {390, 30}, {-30, 330}, {-360, 0}, {720.5, 0.5}, {-1e-17, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        double a = NormalizeAngle(c.in);
        EXPECT_NEAR(a, c.out, 1e-9) << c.in;
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 360.0);
    }
}

TEST(NeedleAngle, BearingIsClockwiseFromEast) {
    EXPECT_NEAR(BearingFromEast(10, 10, 20, 10), 0, 1e-9);
    EXPECT_NEAR(BearingFromEast(10, 10, 10, 20), 90, 1e-9);   // below: clockwise on screen
    EXPECT_NEAR(BearingFromEast(10, 10, 0, 10), 180, 1e-9);
    EXPECT_NEAR(BearingFromEast(10, 10, 10, 0), 270, 1e-9);
}

}  // namespace
