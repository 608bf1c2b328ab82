// What only the native build can show of a module: the platform stand-in
// finds its resources from its handle, a services table of the test's own
// is read afresh by each routine, and the module entry point. The frame
// scenarios, run on both backends, are in frame_scenarios_test.cpp.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/test_module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        module.imports()->entries[0].import_ptr = services.table();
    }

    TestModule module{TEST_GAUGE_PATH};
    RecordingServices services;
};

// The native backend serves every module from one table, so the frame
// scenario that swaps tables runs here with two tables of the test's own.
TEST_F(FrameTest, ServicesTableWrittenBetweenTwoCallsIsTheOneUsedNext) {
    RecordingServices second;
    module.header()->gauge_update();
    module.imports()->entries[0].import_ptr = second.table();
    module.header()->gauge_draw();
    ASSERT_EQ(services.calls.size(), 1u);
    EXPECT_EQ(services.calls[0].slot, SERVICE_UPDATE_ELEMENTS);
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0].slot, SERVICE_DRAW_ELEMENTS);
}

TEST_F(FrameTest, ResourcesAreFoundThroughTheModuleHandle) {
    HMODULE handle = GetModuleHandleA("TVK_test.frame.gau");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle, module.handle());
    HRSRC bitmap = FindResourceA(handle, MAKEINTRESOURCEA(4096), RT_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SizeofResource(handle, bitmap), 40u + 1024u + 8u);
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(handle, bitmap)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 40);  // BITMAPINFOHEADER, no file header

    EXPECT_EQ(FindResourceA(handle, MAKEINTRESOURCEA(4097), RT_BITMAP), nullptr);
    EXPECT_EQ(FindResourceA(handle, "STOP", "WAV"), nullptr);
    EXPECT_EQ(GetModuleHandleA("TVK_other.gau"), nullptr);
    // The test program carries no resources of its own.
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(4096), RT_BITMAP), nullptr);
}

TEST(ModuleEntry, ReturnsSuccessForEveryReason) {
    for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH})
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1) << "reason " << reason;
}

}  // namespace
