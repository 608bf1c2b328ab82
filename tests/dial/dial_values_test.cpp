// The dial's value callbacks, called as the host calls them: through each
// element's own callback field, with the address of its own variable.
#include <cmath>
#include <limits>

#include "tests/dial/dial_fixture.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Call(IconElement* icon, double value) {
    icon->var.value = value;
    return icon->value_callback(&icon->var);
}

double Call(NeedleElement* needle, double value) {
    needle->var.value = value;
    return needle->value_callback(&needle->var);
}

double MachCardAt(NeedleElement* card, NeedleElement* disc, double value, double disc_angle) {
    disc->current_angle = disc_angle;
    return Call(card, value);
}

// Results are compared bit for bit: the callbacks do no rounding of their own.
void ExpectSameDouble(double actual, double expected, const std::string& what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
    } else {
        EXPECT_EQ(actual, expected) << what;
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << what << " sign";
    }
}

TEST_F(DialTest, OffFlagShowsUnlessItsVariableIsAboveZero) {
    struct Case {
        double value;
        double state;  // 0: flag shown, 1: flag hidden
    } const cases[] = {
        {-3.0, 0.0}, {0.0, 0.0}, {0.5, 1.0}, {425.25, 1.0}, {850.0, 1.0}, {850.5, 1.0}, {12000.0, 1.0},
        {-0.0, 0.0}, {std::numeric_limits<double>::denorm_min(), 1.0}, {-kInf, 0.0}, {kInf, 1.0}, {kNaN, 0.0},
        {-kNaN, 0.0},
    };
    for (const Case& c : cases)
        ExpectSameDouble(Call(off_flag, c.value), c.state, "OffFlagValue(" + std::to_string(c.value) + ")");
}

TEST_F(DialTest, BothKnotsNeedlesHoldTheirSpeedWithinTheScale) {
    struct Case {
        double value;
        double knots;
    } const cases[] = {
        {-3.0, 0.0},    {0.0, 0.0},    {0.5, 0.5},      {425.25, 425.25}, {850.0, 850.0},
        {850.5, 850.0}, {12000.0, 850.0},
        {std::nextafter(850.0, kInf), 850.0},  // the first value above the top
        {std::nextafter(0.0, -kInf), 0.0},     // the first value below the floor
        {-0.0, -0.0},                          // not below 0.0: passed on as it is
        {kInf, 850.0}, {-kInf, 0.0}, {kNaN, 0.0}, {-kNaN, 0.0},
    };
    for (NeedleElement* needle : {pointer_disc, index_pointer})
        for (const Case& c : cases)
            ExpectSameDouble(Call(needle, c.value), c.knots,
                             (needle == pointer_disc ? "PointerDisc " : "IndexPointer ") + std::to_string(c.value));
}

TEST_F(DialTest, MachCardStandsTheMachNumberInTheDiscWindow) {
    struct Case {
        double value;       // the Mach variable, 65535 for Mach 3.2
        double disc_angle;  // PointerDisc's current_angle
        double angle;
    } const cases[] = {
        {0, 0, 90},
        {0, 300, 30},
        {0, 270, 360},             // 360 is not corrected to 0
        {20479.6875, 90, 30},      // Mach 1.0
        {20479.6875, 0, 300},      // one correction upward
        {65535, 0, 120},           // Mach 3.2 held to 2.2
        {65535, 200, 320},
        {-20479.6875, 300, 180},   // a negative Mach number turns the card the other way
        {65535, 240, 0},           // 0 is not corrected to 360
        {45055.3125, 0, 120},      // exactly Mach 2.2
        {45056, 0, 120},           // just above: the same angle
        {0, 359.5, 89.5},
        {-65535, 0, 210},          // Mach -3.2: 570, corrected once
        {-131070, 0, 690},         // Mach -6.4: 1050, corrected once and still above 360
        {kInf, 0, 120},                                 // held to 2.2
        {-kInf, 0, kInf},                               // no lower limit: the angle runs away
        {kNaN, 0, kNaN},
        {0, kNaN, kNaN},
        {0, kInf, kInf},
    };
    for (const Case& c : cases)
        ExpectSameDouble(MachCardAt(mach_card, pointer_disc, c.value, c.disc_angle), c.angle,
                         "MachCardValue(" + std::to_string(c.value) + ") at disc angle " +
                             std::to_string(c.disc_angle));
}

TEST_F(DialTest, MachCardReadsTheDiscAngleAtEachCallAndKeepsNothing) {
    const double mach_1 = 20479.6875;
    EXPECT_EQ(MachCardAt(mach_card, pointer_disc, mach_1, 90), 30);
    EXPECT_EQ(MachCardAt(mach_card, pointer_disc, mach_1, 120), 60);
    EXPECT_EQ(MachCardAt(mach_card, pointer_disc, mach_1, 90), 30);
    // The card's own angle is the host's to keep; the card never reads it.
    mach_card->current_angle = 77;
    EXPECT_EQ(MachCardAt(mach_card, pointer_disc, mach_1, 90), 30);
    // Nor the index pointer's.
    index_pointer->current_angle = 200;
    EXPECT_EQ(MachCardAt(mach_card, pointer_disc, mach_1, 90), 30);
}

}  // namespace
