// What a gauge's calls cost, attributed and gathered: a routine's own figure
// leaves out the callbacks nested in it, the figures add up to the whole,
// and the statistics over a flight hold in bounded memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/flight/cost_ledger.h"
#include "host/flight/cost_stats.h"
#include "host/gauge/gauge_cost.h"

namespace {

TEST(GaugeCost, NestedCallbacksCountUnderTheirOwnNames) {
    GaugeCost cost;
    // GaugeUpdate runs from 100 to 400; two callbacks inside it take 50 and
    // 70; GaugeDraw then takes 30.
    const GaugeCost::Mark update = cost.BeginRoutine(100, "GaugeUpdate");
    GaugeCost::Mark callback = cost.Begin(120);
    cost.EndCallback(callback, 170, 4, 8201, ElementKind::kNeedle);
    callback = cost.Begin(200);
    cost.EndCallback(callback, 270, 1, 8195, ElementKind::kIcon);
    cost.EndRoutine(update, 400, "GaugeUpdate");
    const GaugeCost::Mark draw = cost.BeginRoutine(400, "GaugeDraw");
    cost.EndRoutine(draw, 430, "GaugeDraw");

    ASSERT_EQ(cost.calls().size(), 4u);
    EXPECT_EQ(cost.calls()[0].name, "GaugeUpdate");  // listed as it began, before its callbacks
    EXPECT_EQ(cost.calls()[0].amount, 300u - 50 - 70);
    EXPECT_EQ(cost.calls()[1].name, "callback 8201 (needle)");
    EXPECT_EQ(cost.calls()[1].amount, 50u);
    EXPECT_EQ(cost.calls()[2].name, "callback 8195 (icon)");
    EXPECT_EQ(cost.ElementCost(1), 70u);
    EXPECT_EQ(cost.calls()[3].amount, 30u);
    uint64_t sum = 0;
    for (const CallCost& c : cost.calls()) sum += c.amount;
    EXPECT_EQ(sum, 330u);
    EXPECT_EQ(cost.total(), 330u);

    // The next update starts from nothing; names stay, marked as not run.
    cost.Clear();
    EXPECT_EQ(cost.total(), 0u);
    for (const CallCost& c : cost.calls()) EXPECT_EQ(c.calls, 0u) << c.name;
    const GaugeCost::Mark again = cost.BeginRoutine(1000, "GaugeUpdate");
    cost.EndRoutine(again, 1010, "GaugeUpdate");
    EXPECT_EQ(cost.calls().size(), 4u);
    EXPECT_EQ(cost.calls()[0].calls, 1u);
    EXPECT_EQ(cost.total(), 10u);
}

struct StatsCase {
    const char* what;
    std::vector<uint64_t> values;
    uint64_t min, median, max, total;
};

TEST(CostStats, SmallestMedianLargestAndTotal) {
    const StatsCase cases[] = {
        {"none", {}, 0, 0, 0, 0},
        {"one", {42}, 42, 42, 42, 42},
        {"odd count, unsorted", {9, 1, 5}, 1, 5, 9, 15},
        {"even count: the lower middle", {10, 40, 20, 30}, 10, 20, 40, 100},
        {"repeats", {7, 7, 7, 3, 100}, 3, 7, 100, 124},
    };
    for (const StatsCase& c : cases) {
        CostStats stats;
        for (uint64_t v : c.values) stats.Add(v);
        EXPECT_EQ(stats.count(), c.values.size()) << c.what;
        EXPECT_EQ(stats.min(), c.min) << c.what;
        EXPECT_EQ(stats.Median(), c.median) << c.what;
        EXPECT_EQ(stats.max(), c.max) << c.what;
        EXPECT_EQ(stats.total(), c.total) << c.what;
        EXPECT_TRUE(stats.exact()) << c.what;
    }
}

// Hours of steps with a different figure each (a native timing): the counts
// are grouped, and the median stays within a bucket of the true one.
TEST(CostStats, ManyDifferentValuesKeepTheMedianClose) {
    CostStats stats;
    std::vector<uint64_t> all;
    uint64_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t value = 1000 + (x >> 40) % 1000000;
        stats.Add(value);
        all.push_back(value);
    }
    std::nth_element(all.begin(), all.begin() + (all.size() - 1) / 2, all.end());
    const uint64_t median = all[(all.size() - 1) / 2];
    EXPECT_FALSE(stats.exact());
    EXPECT_EQ(stats.min(), *std::min_element(all.begin(), all.end()));
    EXPECT_EQ(stats.max(), *std::max_element(all.begin(), all.end()));
    // 4096 buckets over a million: each at most 512 wide.
    EXPECT_LE(stats.Median(), median);
    EXPECT_GT(stats.Median() + 512, median);
}

TEST(CostTables, NativeFiguresAreMarkedAsTimings) {
    GaugeCostRows native{"TVK_lamp.press", CostUnit::kNanoseconds, {"whole update", 3, 10, 20, 30, 60}, {}};
    GaugeCostRows emulated{"TVK_lamp.press", CostUnit::kInstructions, {"whole update", 3, 10, 20, 30, 60}, {}};
    EXPECT_NE(CostTables({native}).find("in ns (timing, varies from run to run)"), std::string::npos);
    EXPECT_NE(CostTables({emulated}).find("in instructions:"), std::string::npos);
    EXPECT_EQ(CostTables({emulated}).find("timing"), std::string::npos);
}

}  // namespace
