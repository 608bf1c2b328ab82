/*
 * Checks how a module watcher reports changed files through Poll, which the tests call by hand on
 * a file in a temporary directory. One poll notices a change, and the next one that finds the file
 * settled returns its index in the watched list, here 0.
 */
#include "host/preview/module_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

class ModuleWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/watcher_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/gauge.gau";
        Write(path_, "one");
        watcher_.Watch({path_});
    }
    void TearDown() override {
        std::remove(path_.c_str());
        std::remove((dir_ + "/new.gau").c_str());
        rmdir(dir_.c_str());
    }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    std::string dir_, path_;
    ModuleWatcher watcher_;
};

TEST_F(ModuleWatcherTest, ReportsAChangeOnceAfterItSettles) {
    EXPECT_TRUE(watcher_.Poll().empty());
    Write(path_, "two, longer");
    EXPECT_TRUE(watcher_.Poll().empty()) << "reported before the file settled";
    EXPECT_EQ(watcher_.Poll(), std::vector<size_t>{0});
    EXPECT_TRUE(watcher_.Poll().empty()) << "reported twice";
}

TEST_F(ModuleWatcherTest, AReplacementByRenameIsAChange) {
    const std::string fresh = dir_ + "/new.gau";
    Write(fresh, "one");  // same size, possibly the same time stamp
    // The rename puts another inode under the path, which still tells the files apart when size
    // and time stamp agree.
    ASSERT_EQ(std::rename(fresh.c_str(), path_.c_str()), 0);
    watcher_.Poll();
    EXPECT_EQ(watcher_.Poll(), std::vector<size_t>{0});
}

TEST_F(ModuleWatcherTest, AMissingFileWaitsForItsReplacement) {
    std::remove(path_.c_str());
    // A missing file is no change to report; its return then takes the usual two polls.
    EXPECT_TRUE(watcher_.Poll().empty());
    EXPECT_TRUE(watcher_.Poll().empty());
    Write(path_, "three");
    watcher_.Poll();
    EXPECT_EQ(watcher_.Poll(), std::vector<size_t>{0});
}

}  // namespace
