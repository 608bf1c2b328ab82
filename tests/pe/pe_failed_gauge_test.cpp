// A gauge whose module runs past its limit on a live panel: it is marked
// failed with the module's own message, the other gauges run on, and a
// mended file put in its place runs again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "host/cockpit/panel.h"
#include "tests/pe/pe_test_support.h"

namespace {

constexpr uint32_t kAirspeed = 0x3D;

TEST(PeFailedGaugeTest, OtherGaugesRunOnAndAMendedFileReplacesIt) {
    const std::string dial = PeModulePath("TVK_speed.dial.gau");
    SKIP_IF_NO_PE_MODULE(dial, "TVK_speed.dial.gau");
    const std::string runaway = std::string(PE_HOSTILE_DIR) + "/TVK_test.runaway.gau";
    struct stat info;
    if (stat(runaway.c_str(), &info) != 0) GTEST_SKIP() << "the hostile modules are built by the win32 preset";
    setenv("PANELHOST_GUEST_INSTRUCTIONS", "1000000", 1);
    PanelLayout layout;
    layout.width = 700;
    layout.height = 400;
    layout.gauges = {{runaway, 400, 0}, {dial, 0, 0}};
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(layout, BackendChoice::kPe, &error);
    unsetenv("PANELHOST_GUEST_INSTRUCTIONS");
    ASSERT_TRUE(panel) << error;
    panel->KeepGoingPastFailedGauges();

    ASSERT_TRUE(panel->Step()) << panel->error();
    EXPECT_NE(panel->FailedGauges().find(runaway + ": TVK_test.runaway: GaugeUpdate: value callback"),
              std::string::npos)
        << panel->FailedGauges();
    EXPECT_NE(panel->FailedGauges().find("after 1000000 instructions, the limit for one call"), std::string::npos);

    // The dial, placed after the failed gauge, still follows its variable.
    const Gauge& dial_gauge = *panel->gauges()[1];
    const double before = dial_gauge.elements().back().angle;
    panel->variables().Set(kAirspeed, 300);
    ASSERT_TRUE(panel->Step()) << panel->error();
    EXPECT_NE(dial_gauge.elements().back().angle, before);

    ASSERT_TRUE(panel->ReplaceGauge(0, PeModulePath("TVK_test.frame.gau"), &error)) << error;
    ASSERT_TRUE(panel->Step()) << panel->error();
    EXPECT_EQ(panel->FailedGauges(), "");
}

}  // namespace
