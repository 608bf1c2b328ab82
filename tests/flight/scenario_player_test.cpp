// The scenario player's rule, moment by moment: which variables a step
// sets, which failure keys stand and change, which clicks it makes, for a
// start (a flight's first step, a jump) and for a step moving on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/flight/scenario_player.h"

namespace {

// airspeed's track ends at 1 s, mach's at 3 s; key 6 is raised at 1 s and
// cleared at 2 s; clicks at 1 s and 3 s.
const char kScenario[] =
    "time,airspeed,mach,failure:6,click\n"
    "0,100,0.5,,\n"
    "1,200,,1,10:10\n"
    "2,,1.0,0,\n"
    "3,,2.0,,20:20\n";

std::string Describe(const ScenarioState& state) {
    std::string text;
    for (const ScenarioVariable& v : state.variables) text += "set " + std::to_string(v.id) + "; ";
    for (const ScenarioFailure& f : state.standing) text += std::string(f.active ? "stands " : "clear ") + std::to_string(f.key) + "; ";
    for (const ScenarioFailure& f : state.failures) text += std::string(f.active ? "raise " : "lower ") + std::to_string(f.key) + "; ";
    for (const ScenarioClick& c : state.clicks) text += "click " + std::to_string(c.x) + "; ";
    return text;
}

TEST(ScenarioPlayer, EachMomentSetsWhatTheRuleSays) {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(ParseScenario(kScenario, "s", &scenario, &error)) << error;
    ASSERT_EQ(scenario.tracks.size(), 2u);
    const uint32_t airspeed = scenario.tracks[0].var_id, mach = scenario.tracks[1].var_id;
    ASSERT_EQ(airspeed, 0x3Du);
    struct Moment {
        const char* what;
        double t;
        std::optional<double> previous;
        std::string expected;
    };
    const std::string both = "set " + std::to_string(airspeed) + "; set " + std::to_string(mach) + "; ";
    const std::string mach_only = "set " + std::to_string(mach) + "; ";
    const Moment moments[] = {
        {"start at 0: every track, key 6 clear", 0, std::nullopt, both + "clear 6; "},
        {"a step before any row", 0.5, 0.45, both},
        {"the step at 1 s: its rows and click", 1.0, 0.95, both + "raise 6; click 10; "},
        {"a step at 1 s in rounding", 1.0 - 1e-12, 0.95, both + "raise 6; click 10; "},
        {"the step after airspeed's last row lets it go", 1.05, 1.0, mach_only},
        {"a long step takes every row in between", 3.0, 0.5, both + "raise 6; lower 6; click 10; click 20; "},
        {"start at 1 s: the rows at 1 s are this step's", 1.0, std::nullopt, both + "clear 6; raise 6; click 10; "},
        {"start at 1.5 s: key 6 stands, the click is passed over", 1.5, std::nullopt, both + "stands 6; "},
        {"start at 2.5 s: key 6 cleared again, tracks once", 2.5, std::nullopt, both + "clear 6; "},
        {"moving on without time passing sets the tracks alone", 1.5, 1.5, mach_only},
        {"past every track", 3.5, 3.0, ""},
    };
    for (const Moment& m : moments)
        EXPECT_EQ(Describe(ScenarioStateAt(scenario, m.t, m.previous)), m.expected) << m.what;

    // A start sets a track that is over at its last value, and one under
    // way at the value a step moving on would set.
    const ScenarioState late = ScenarioStateAt(scenario, 2.5, std::nullopt);
    const ScenarioState moving_on = ScenarioStateAt(scenario, 2.5, 2.45);
    ASSERT_EQ(late.variables.size(), 2u);
    ASSERT_EQ(moving_on.variables.size(), 1u);
    EXPECT_DOUBLE_EQ(late.variables[0].value, scenario.tracks[0].points.back().value);
    EXPECT_DOUBLE_EQ(late.variables[1].value, moving_on.variables[0].value);
    EXPECT_DOUBLE_EQ(ScenarioStateAt(scenario, 0, std::nullopt).variables[0].value, 100);
}

}  // namespace
