// What each gauge costs per update on the emulated CPU: guest instructions
// only, the same for the same flight on every run; a GaugeUpdate's own
// figure and its value callbacks' add up to what the update ran; check's
// expect:cost judges a step's whole against its bound, and is refused on a
// native module.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/cockpit/panel.h"
#include "host/flight/flight.h"
#include "host/pe/guest_cpu.h"
#include "host/proof/check_run.h"
#include "tests/pe/pe_test_support.h"

namespace {

// A panel that won't open is recorded as a failure with its message, but the test runs on and gets
// null back, so a caller has to check the pointer before using it.
std::unique_ptr<Panel> OpenPanel(const std::string& folder, BackendChoice backend) {
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(DefaultLayout(folder), backend, &error);
    EXPECT_TRUE(panel) << error;
    return panel;
}

// The loop has no braces: its body is the single macro on the last line, and the semicolon comes
// from the place of use. Being a macro, it expands inside the test's own body, once for each of
// the three modules the panel needs.
#define SKIP_IF_NO_PE_PANEL()                                                                   \
    for (const char* module : {"TVK_speed.dial.gau", "TVK_lamp.overspd.gau", "TVK_lamp.press.gau"}) \
    SKIP_IF_NO_PE_MODULE(PeModulePath(module), module)

// `out` is joined to the test temp folder, so flights given different names write to different
// folders. Video and animation are off because only the cost figures are read.
FlightOptions QuickFlight(const std::string& out) {
    FlightOptions options;
    options.out_dir = ::testing::TempDir() + out;
    options.video = false;
    options.animation = AnimationChoice::kNever;
    options.to = 12;
    return options;
}

// Opens a new panel on every call, so no state carries over from one flight to the next. If the
// panel can't be opened the result is empty, which the caller's check on the number of gauges
// catches.
std::vector<GaugeCostRows> FlyCosts(const std::string& out) {
    std::unique_ptr<Panel> panel = OpenPanel(PE_GAUGE_DIR, BackendChoice::kPe);
    if (!panel) return {};
    FlightResult result;
    std::string error;
    EXPECT_TRUE(Fly(*panel, DefaultScenario(), QuickFlight(out), &result, &error)) << error;
    return result.cost;
}

TEST(PeCost, TheSameFlightCountsTheSameInstructions) {
    SKIP_IF_NO_PE_PANEL();
    const std::vector<GaugeCostRows> first = FlyCosts("pe_cost_a"), second = FlyCosts("pe_cost_b");
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), first.size());
    for (size_t g = 0; g < first.size(); ++g) {
        EXPECT_EQ(first[g].unit, CostUnit::kInstructions);
        // Without this, two flights that counted nothing would agree with each other and pass.
        EXPECT_GT(first[g].whole.min, 0u) << first[g].gauge;
        EXPECT_EQ(first[g].whole.total, second[g].whole.total) << first[g].gauge;
        EXPECT_EQ(first[g].whole.median, second[g].whole.median) << first[g].gauge;
        // Routines are compared by position below, so the lists must be equally long before either
        // is indexed.
        ASSERT_EQ(first[g].routines.size(), second[g].routines.size()) << first[g].gauge;
        uint64_t sum = 0;
        for (size_t r = 0; r < first[g].routines.size(); ++r) {
            EXPECT_EQ(first[g].routines[r].routine, second[g].routines[r].routine);
            EXPECT_EQ(first[g].routines[r].total, second[g].routines[r].total) << first[g].routines[r].routine;
            sum += first[g].routines[r].total;
        }
        EXPECT_EQ(sum, first[g].whole.total) << first[g].gauge << ": the routines add up to the whole";
    }
}

TEST(PeCost, AnUpdateIsItsOwnInstructionsAndItsCallbacks) {
    SKIP_IF_NO_PE_PANEL();
    std::unique_ptr<Panel> panel = OpenPanel(PE_GAUGE_DIR, BackendChoice::kPe);
    ASSERT_TRUE(panel);
    panel->variables().Set(0x3D, 250);  // airspeed, knots, so the needles move
    Gauge& dial = *panel->gauges()[0];
    ASSERT_EQ(dial.name(), "TVK_speed.dial");
    // The count keeps running across calls, so the update's share is the difference between a
    // reading before it and one after.
    const uint64_t before = dial.module().CostCount();
    ASSERT_TRUE(dial.Update()) << dial.error();
    const uint64_t ran = dial.module().CostCount() - before;
    uint64_t own = 0, callbacks = 0;
    for (const CallCost& c : dial.cost().calls()) {
        // Entries that did not run in this update are left out, so the name checks below see only
        // calls that ran.
        if (c.calls == 0) continue;
        (c.element < 0 ? own : callbacks) += c.amount;
        // A negative element marks the module's own call; zero or above is the index of the
        // element whose callback ran.
        if (c.element < 0) {
            EXPECT_EQ(c.name, "GaugeUpdate");
        } else {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(c.name.rfind("callback ", 0), 0u) << c.name;
        }
    }
    EXPECT_GT(own, 0u);
    EXPECT_GT(callbacks, own) << "the callbacks count under their own names, not the update's";
    // Checked against the raw counter as well as the gauge's own total: an instruction counted
    // under two names, or under none, would break the sum.
    EXPECT_EQ(own + callbacks, ran);
    EXPECT_EQ(dial.cost().total(), ran);
    // Guest instructions only: the host's drawing for DrawElements, charged
    // against the call's budget, is not the module's cost.
    ASSERT_TRUE(dial.Draw()) << dial.error();
    for (const CallCost& c : dial.cost().calls())
        if (c.name == "GaugeDraw") {
            // The bound is the charge for a single service call, so even one such charge included
            // in the amount would fail here.
            EXPECT_LT(c.amount, GuestWorkCost::kServiceCall);
        }
    // Each needle's and icon's callback ran once, and is found by its element.
    for (size_t i = 0; i < dial.elements().size(); ++i)
        if (dial.elements()[i].callback != 0) {
            EXPECT_GT(dial.cost().ElementCost(static_cast<int>(i)), 0u) << i;
        }
}

// Builds a check of two rows and runs it. The cell at time 0 is empty, so only the row at time 2
// carries an expectation: "<=100000" makes that row "2,300,<=100000" and the report holds one
// result.
CheckReport RunCostCheck(Panel& panel, const std::string& cell, const std::string& out) {
    CheckFile check;
    std::string error;
    EXPECT_TRUE(ParseCheckFile("time,airspeed,expect:cost:TVK_speed.dial\n0,100,\n2,300," + cell + "\n", "c.csv",
                               &check, &error))
        << error;
    EXPECT_TRUE(MatchExpectations(panel, check, &error)) << error;
    CheckReport report;
    EXPECT_TRUE(RunCheck(panel, check, ::testing::TempDir() + out, &report, &error)) << error;
    return report;
}

// The first run, under a loose bound, tells what the step costs; that figure then serves as the
// exact bound, and one less as the bound that must fail. If the step ran 5000, the bounds would be
// 5000 and 4999.
TEST(PeCost, ExpectCostPassesAtItsBoundAndFailsBelowNamingTheFigure) {
    SKIP_IF_NO_PE_PANEL();
    std::unique_ptr<Panel> panel = OpenPanel(PE_GAUGE_DIR, BackendChoice::kPe);
    ASSERT_TRUE(panel);
    CheckReport generous = RunCostCheck(*panel, "<=100000", "pe_cost_check_a");
    ASSERT_EQ(generous.results.size(), 1u);
    EXPECT_TRUE(generous.results[0].passed) << generous.results[0].seen;
    const std::string seen = generous.results[0].seen;  // "N instructions in this update"
    // stoull reads the leading digits and stops at the space, so the words after the number do no
    // harm.
    const unsigned long long ran = std::stoull(seen);
    // The figure is unsigned, so at zero the `ran - 1` below would wrap to a huge bound.
    ASSERT_GT(ran, 0u);

    // Each run gets a new panel, so the step starts from the same state and the figure from the
    // first run still holds.
    panel = OpenPanel(PE_GAUGE_DIR, BackendChoice::kPe);
    CheckReport exact = RunCostCheck(*panel, "<=" + std::to_string(ran), "pe_cost_check_b");
    EXPECT_TRUE(exact.results[0].passed) << exact.results[0].seen;
    panel = OpenPanel(PE_GAUGE_DIR, BackendChoice::kPe);
    CheckReport tight = RunCostCheck(*panel, "<=" + std::to_string(ran - 1), "pe_cost_check_c");
    EXPECT_FALSE(tight.results[0].passed);
    EXPECT_EQ(tight.results[0].seen, std::to_string(ran) + " instructions in this update");
    EXPECT_EQ(tight.results[0].expected, "at most " + std::to_string(ran - 1) + " instructions");
}

// The file itself parses; the refusal comes from matching its columns to the panel, before
// anything is flown. No emulated module is opened, so there is nothing to skip for.
TEST(PeCost, ExpectCostIsRefusedOnANativeModule) {
    std::unique_ptr<Panel> panel = OpenPanel(NATIVE_GAUGE_DIR, BackendChoice::kNative);
    ASSERT_TRUE(panel);
    CheckFile check;
    std::string error;
    ASSERT_TRUE(ParseCheckFile("time,airspeed,expect:cost:TVK_lamp.press\n0,100,<=500\n", "c.csv", &check, &error));
    EXPECT_FALSE(MatchExpectations(*panel, check, &error));
    EXPECT_NE(error.find("column 'expect:cost:TVK_lamp.press': costs in instructions are counted only on the emulated "
                         "CPU"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("run with --backend pe"), std::string::npos) << error;
}

}  // namespace
