// Replacing one gauge of a running panel in place: the others and the
// variables stay, a refused file leaves the last good gauge running.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "host/cockpit/panel.h"

namespace {

namespace fs = std::filesystem;

// BROKEN_DIR holds one faulty module per kind, so "bad_version" becomes the file
// broken_bad_version.gau there.
std::string Broken(const char* kind) { return std::string(BROKEN_DIR) + "/broken_" + kind + ".gau"; }

// This process's scratch folder: ctest runs the cases as parallel processes,
// which must not share (or remove) each other's copies.
fs::path ScratchDir() { return fs::path(testing::TempDir()) / ("replace-" + std::to_string(getpid())); }

// A copy of the test gauge in a folder of its own, under its own file name.
std::string CopyOfTestGauge(const std::string& folder) {
    // The folder alone tells the copies apart: "first" and "second" hold the same bytes under the
    // same file name, so a test knows by the path which one is running.
    const fs::path dir = ScratchDir() / folder;
    fs::create_directories(dir);
    const fs::path target = dir / fs::path(TEST_GAUGE_PATH).filename();
    fs::copy_file(TEST_GAUGE_PATH, target, fs::copy_options::overwrite_existing);
    return target.string();
}

// Starts each test from a running panel of one gauge, opened from the copy in "first" and stepped
// once without error.
class GaugeReplaceTest : public testing::Test {
protected:
    void SetUp() override {
        first_ = CopyOfTestGauge("first");
        PanelLayout layout;
        layout.width = 40;
        layout.height = 20;
        layout.gauges = {{first_, 0, 0}};
        std::string error;
        panel_ = Panel::Open(layout, BackendChoice::kByFile, &error);
        ASSERT_TRUE(panel_) << error;
        ASSERT_TRUE(panel_->Step()) << panel_->error();
        // Host state that a replacement has to keep, set before any test body runs.
        panel_->variables().Set(0x3D, 250);
        panel_->SetFailure(12, true);
    }
    // googletest calls this even when SetUp failed. panel_ is still open here, as members are
    // destroyed after TearDown.
    void TearDown() override { fs::remove_all(ScratchDir()); }

    std::string first_;
    std::unique_ptr<Panel> panel_;
};

TEST_F(GaugeReplaceTest, ANewFileTakesThePlaceAndTheVariablesStay) {
    const std::string second = CopyOfTestGauge("second");
    std::string error;
    ASSERT_TRUE(panel_->ReplaceGauge(0, second, &error)) << error;
    EXPECT_EQ(panel_->gauges()[0]->path(), second);
    // The layout must follow the gauge, or the panel would describe a file that it no longer runs.
    EXPECT_EQ(panel_->layout().gauges[0].path, second);
    EXPECT_TRUE(panel_->gauges()[0]->installed());
    EXPECT_EQ(panel_->variables().Get(0x3D), 250);
    EXPECT_EQ(panel_->state().failure_keys, std::vector<uint32_t>{12});
    ASSERT_TRUE(panel_->Step()) << panel_->error();
    EXPECT_FALSE(panel_->changed().empty()) << "the new gauge is drawn whole";
}

struct RefusedCase {
    std::string path;
    const char* expected;  // part of the message
};

TEST_F(GaugeReplaceTest, ARefusedFileLeavesTheLastGoodGaugeRunning) {
    // One path that does not exist, then two files refused for what they hold. All run against the
    // same panel, so the gauge has to outlive several refusals in a row.
    const RefusedCase cases[] = {
        {"/no/such/module.gau", "no such file"},
        {Broken("bad_version"), "version"},
        {Broken("missing_bitmap"), "bitmap resource 4096 is missing"},
    };
    for (const RefusedCase& c : cases) {
        std::string error;
        EXPECT_FALSE(panel_->ReplaceGauge(0, c.path, &error)) << c.path;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << "the message names the file: " << error;
        EXPECT_FALSE(panel_->lost());
        ASSERT_EQ(panel_->gauges().size(), 1u);
        EXPECT_EQ(panel_->gauges()[0]->path(), first_);
        EXPECT_EQ(panel_->variables().Get(0x3D), 250);
        EXPECT_TRUE(panel_->Step()) << panel_->error();
    }
}

TEST_F(GaugeReplaceTest, AnIndexOffThePanelIsRefused) {
    std::string error;
    // The panel has one gauge, so 1 is the first index past the end. The file is a good one, which
    // leaves the index as the reason for the refusal.
    EXPECT_FALSE(panel_->ReplaceGauge(1, CopyOfTestGauge("second"), &error));
    EXPECT_NE(error.find("no gauge 1"), std::string::npos) << error;
    EXPECT_EQ(panel_->gauges()[0]->path(), first_);
}

TEST_F(GaugeReplaceTest, WhenNeitherFileLoadsThePanelSaysItLostTheGauge) {
    // With its file gone, the old gauge cannot be loaded again once the new file has been refused.
    fs::remove(first_);
    std::string error;
    EXPECT_FALSE(panel_->ReplaceGauge(0, Broken("bad_version"), &error));
    EXPECT_NE(error.find("failed to load again too"), std::string::npos) << error;
    EXPECT_TRUE(panel_->lost());
    EXPECT_FALSE(panel_->Step());
    // Even a good file is refused now: a lost panel stays lost.
    EXPECT_FALSE(panel_->ReplaceGauge(0, CopyOfTestGauge("third"), &error));
}

}  // namespace
