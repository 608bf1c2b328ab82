// The folder for module copies: a new one per preview, and those of previews
// that died removed, while those of running ones stay.
#include "host/preview/copies_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(CopiesFolder, FoldersOfDeadPreviewsGoAndLiveOnesStay) {
    const std::filesystem::path parent = testing::TempDir() + "copies_parent";
    std::filesystem::remove_all(parent);
    std::filesystem::create_directories(parent);
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Reaping the child matters: until then its pid still belongs to a zombie and would count as
    // an existing process.
    waitpid(child, nullptr, 0);
    const auto dead = parent / ("panelhost-serve-" + std::to_string(child) + "-aaaaaa");
    // The process that started this test stands for a running preview, as its pid is in use during
    // the test.
    const auto live = parent / ("panelhost-serve-" + std::to_string(getppid()) + "-bbbbbb");
    // Without a pid in the name nothing shows that its owner has died, so the folder must be left
    // alone.
    const auto other = parent / "panelhost-serve-notapid";
    for (const auto& folder : {dead, live, other}) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "TVK_speed.dial.gau") << "copy";
    }
    const std::string made = MakeCopiesFolder(parent.string());
    ASSERT_FALSE(made.empty());
    EXPECT_NE(made.find("panelhost-serve-" + std::to_string(getpid()) + "-"), std::string::npos) << made;
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live / "TVK_speed.dial.gau"));
    EXPECT_TRUE(std::filesystem::exists(other));
    std::filesystem::remove_all(parent);
}

}  // namespace
