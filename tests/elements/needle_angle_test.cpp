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

// The host's reading of one scale that passes through east (300 -> 30 -> 100)
// under each interpolation, end rule and range, in the east measure.
TEST(NeedleAngle, HostReadingOfAScaleThroughEast) {
    const std::vector<CalibrationPoint> table = {{0, 300}, {10, 30}, {20, 100}};
    using I = Interpolation;
    using O = OutsideTable;
    using R = AngleRange;
    struct Case {
        I interpolation;
        O outside;
        R range;
        double value;
        double angle;
    };
    const Case cases[] = {
        // Inside the segment that passes 0: short-way turns on through 360,
        // table-order turns back the long way through 180.
        {I::kShortWay, O::kClamp, R::k0To360, 5, 345},
        {I::kTableOrder, O::kClamp, R::k0To360, 5, 165},
        {I::kShortWay, O::kClamp, R::k0To360, 7, 3},
        {I::kTableOrder, O::kClamp, R::k0To360, 7, 111},
        // A segment that does not pass 0 reads alike either way.
        {I::kShortWay, O::kClamp, R::k0To360, 15, 65},
        {I::kTableOrder, O::kClamp, R::k0To360, 15, 65},
        // The ranges: past 360 as worked out, or within half a turn of 0.
        {I::kShortWay, O::kClamp, R::kUnbounded, 7, 363},
        {I::kShortWay, O::kClamp, R::kMinus180To180, 7, 3},
        {I::kShortWay, O::kClamp, R::kUnbounded, 2, 318},
        {I::kShortWay, O::kClamp, R::kMinus180To180, 2, -42},
        {I::kTableOrder, O::kClamp, R::kMinus180To180, 5, 165},
        // Beyond the ends: clamped to the end angles, or the end segment
        // continued at its rate (7 degrees a unit above, 9 below short-way,
        // -27 below table-order).
        {I::kShortWay, O::kClamp, R::k0To360, 25, 100},
        {I::kShortWay, O::kExtrapolate, R::k0To360, 25, 135},
        {I::kShortWay, O::kClamp, R::k0To360, -5, 300},
        {I::kShortWay, O::kExtrapolate, R::k0To360, -5, 255},
        {I::kTableOrder, O::kExtrapolate, R::kUnbounded, -5, 435},
        {I::kTableOrder, O::kExtrapolate, R::k0To360, -5, 75},
        {I::kShortWay, O::kExtrapolate, R::kUnbounded, 60, 380},
        {I::kShortWay, O::kExtrapolate, R::kMinus180To180, 60, 20},
        // NaN takes the first point whatever the rules.
        {I::kShortWay, O::kExtrapolate, R::k0To360, NAN, 300},
        {I::kTableOrder, O::kExtrapolate, R::kUnbounded, NAN, 300},
    };
    for (const Case& c : cases) {
        HostChoices host;
        host.interpolation = c.interpolation;
        host.outside_table = c.outside;
        host.angle_range = c.range;
        const double angle = HostNeedleAngle(table, c.value, host);
        EXPECT_NEAR(angle, c.angle, 1e-9) << c.value << " as " << ValueWord(host, HostChoice::kInterpolation) << ", "
                                          << ValueWord(host, HostChoice::kOutsideTable) << ", "
                                          << ValueWord(host, HostChoice::kAngleRange);
    }
}

TEST(NeedleAngle, TableOrderTurnsACounterClockwiseScaleTheLongWay) {
    const std::vector<CalibrationPoint> table = {{0, 20}, {1, 340}};
    EXPECT_NEAR(UnwrappedTableAngle(table, 0.5, Interpolation::kShortWay, OutsideTable::kClamp), 0.0, 1e-9);
    EXPECT_NEAR(UnwrappedTableAngle(table, 0.5, Interpolation::kTableOrder, OutsideTable::kClamp), 180.0, 1e-9);
}

TEST(NeedleAngle, ExtrapolationNeedsASegment) {
    const std::vector<CalibrationPoint> one = {{5, 40}};
    EXPECT_EQ(UnwrappedTableAngle(one, 100, Interpolation::kShortWay, OutsideTable::kExtrapolate), 40);
    // A flat end segment stays flat however far, even at infinity.
    const std::vector<CalibrationPoint> flat = {{0, 10}, {1, 10}};
    EXPECT_EQ(UnwrappedTableAngle(flat, INFINITY, Interpolation::kShortWay, OutsideTable::kExtrapolate), 10);
}

TEST(NeedleAngle, KeptInTheHostsRange) {
    struct Case {
        double in, full_turn, half_turns;
    };
    const Case cases[] = {{0, 0, 0},       {180, 180, 180},  {-180, 180, 180}, {181, 181, -179},
                          {-90, 270, -90}, {540, 180, 180},  {719, 359, -1},   {NAN, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(KeepInRange(c.in, AngleRange::k0To360), c.full_turn, 1e-9) << c.in;
        EXPECT_NEAR(KeepInRange(c.in, AngleRange::kMinus180To180), c.half_turns, 1e-9) << c.in;
    }
    EXPECT_EQ(KeepInRange(-725, AngleRange::kUnbounded), -725);
    EXPECT_TRUE(std::isnan(KeepInRange(NAN, AngleRange::kUnbounded)));
}

// From north, a table's bearings and a card's value are a quarter turn on
// from east's, and they draw the same direction.
TEST(NeedleAngle, NorthMeasuresAQuarterTurnOnFromEast) {
    const std::vector<CalibrationPoint> table = {{0, 300}, {10, 30}, {20, 100}};
    HostChoices north;
    north.angle_zero = AngleZero::kNorth;
    struct Case {
        double value, east;
    };
    const Case cases[] = {{0, 300}, {5, 345}, {7, 3}, {15, 65}, {25, 100}};
    for (const Case& c : cases) {
        const double angle = HostNeedleAngle(table, c.value, north);
        EXPECT_NEAR(angle, NormalizeAngle(c.east + 90), 1e-9) << c.value;
        EXPECT_NEAR(ScreenAngle(angle, AngleZero::kNorth), c.east, 1e-9) << c.value;
    }
    EXPECT_NEAR(HostBearing(270, AngleZero::kNorth), 0, 1e-12);  // straight up
    EXPECT_NEAR(HostBearing(0, AngleZero::kNorth), 90, 1e-12);   // east
    // A card's value of 10 means 10 from north: 280 from east.
    EXPECT_NEAR(ScreenAngle(HostNeedleAngle({}, 10, north), AngleZero::kNorth), 280, 1e-12);
    EXPECT_NEAR(ScreenAngle(HostNeedleAngle({}, 10, HostChoices{}), AngleZero::kEast), 10, 1e-12);
    // Whatever the range, the screen angle lies in a full turn.
    north.angle_range = AngleRange::kUnbounded;
    EXPECT_NEAR(ScreenAngle(HostNeedleAngle({}, 450, north), AngleZero::kNorth), 0, 1e-12);
}

// The default host reads a table as it always has.
TEST(NeedleAngle, DefaultHostReadsAsTableAngle) {
    const std::vector<CalibrationPoint> table = {{0, 300}, {10, 30}, {20, 100}};
    for (double value : {-5.0, 0.0, 3.3, 6.0, 7.0, 10.0, 14.2, 20.0, 25.0, double(NAN)})
        EXPECT_EQ(HostNeedleAngle(table, value, HostChoices{}), TableAngle(table, value)) << value;
}

}  // namespace
