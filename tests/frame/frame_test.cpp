// The module frame, driven the way the host drives it: through Linkage, the
// ImportTable and a recording services table.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/record_checks.h"
#include "tests/support/test_module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        module.imports()->entries[0].import_ptr = services.table();
        services.image_record = image_record;
        services.result = 0x5A5A1234;
    }

    TestModule module{TEST_GAUGE_PATH};
    RecordingServices services;
    char image_record[16] = {};
};

TEST_F(FrameTest, ExportedRecordsHoldTheirSuppliedValues) {
    ModuleLinkage* linkage = module.linkage();
    EXPECT_EQ(linkage->module_id, 0x13u);
    // Natively the 4-byte packing leaves addresses misaligned: compare copies,
    // never bind references to the fields.
    EXPECT_TRUE(linkage->module_start != nullptr);
    EXPECT_TRUE(linkage->module_stop != nullptr);
    EXPECT_EQ(linkage->reserved[0] | linkage->reserved[1] | linkage->reserved[2], 0u);
    ASSERT_TRUE(linkage->gauges[0] != nullptr);
    EXPECT_TRUE(linkage->gauges[1] == nullptr) << "one header, then the end of the list";
    EXPECT_EQ(module.imports()->entries[0].import_id, 0x0Fu);
    EXPECT_EQ(module.imports()->entries[1].import_id, 0u);
    EXPECT_TRUE(module.imports()->entries[1].import_ptr == nullptr);
    EXPECT_EQ(module.header()->version, 610u);
    EXPECT_STREQ(module.header()->gauge_name, "TVK_test.frame");
    EXPECT_TRUE(module.header()->elements[1] == nullptr);
    linkage->module_start();
    linkage->module_stop();
}

TEST_F(FrameTest, EachRoutineMakesItsServiceCallsInOrder) {
    GaugeHeader* h = module.header();
    uintptr_t E = W(module.background());
    uintptr_t H = W(h);
    // The mouse list is whatever the module passes; take it from the first call that has it.
    h->gauge_install(0xCAFEF00D);
    ASSERT_EQ(services.calls.size(), 3u);
    uintptr_t M = services.calls[1].args[0];
    uintptr_t A = W(image_record) + 4;

    struct Case {
        const char* routine;
        uint32_t (*run)(GaugeHeader*);
        std::vector<ServiceCall> expected;
    };
    const Case cases[] = {
        {"query", [](GaugeHeader* g) { return g->gauge_query(); }, {{SERVICE_QUERY_ELEMENTS, {E}}}},
        {"install", [](GaugeHeader* g) { return g->gauge_install(0xCAFEF00D); },
         {{SERVICE_INSTALL_ELEMENTS, {E, 0xCAFEF00D}}, {SERVICE_INSTALL_MOUSE_RECTS, {M, H, A}},
          {SERVICE_REGISTER_MOUSE_RECTS, {M, H}}}},
        {"initialize", [](GaugeHeader* g) { return g->gauge_initialize(); }, {{SERVICE_INITIALIZE_ELEMENTS, {E}}}},
        {"update", [](GaugeHeader* g) { return g->gauge_update(); }, {{SERVICE_UPDATE_ELEMENTS, {E}}}},
        {"generate", [](GaugeHeader* g) { return g->gauge_generate(0xFFFFFFFF); },
         {{SERVICE_GENERATE_ELEMENTS, {E, 0xFFFFFFFF}}}},
        {"draw", [](GaugeHeader* g) { return g->gauge_draw(); }, {{SERVICE_DRAW_ELEMENTS, {E}}}},
        {"kill", [](GaugeHeader* g) { return g->gauge_kill(); },
         {{SERVICE_UNREGISTER_MOUSE_RECTS, {M, H}}, {SERVICE_KILL_ELEMENTS, {E}}}},
    };
    for (const Case& c : cases) {
        services.calls.clear();
        EXPECT_EQ(c.run(h), services.result) << c.routine << " hands back its last service's result";
        EXPECT_EQ(services.calls, c.expected) << c.routine;
    }
}

TEST_F(FrameTest, InstallPassesTheImageRecordAddressPlusFourNotItsContents) {
    // Fill the record so that its contents differ from its address.
    for (char& byte : image_record) byte = 0x77;
    module.header()->gauge_install(0);
    ASSERT_EQ(services.calls.size(), 3u);
    EXPECT_EQ(services.calls[1].args[2], W(image_record) + 4);
}

TEST_F(FrameTest, ResultsAreHandedBackUnexamined) {
    for (uint32_t result : {0u, 1u, 0xFFFFFFFFu, 0x80000000u}) {
        services.result = result;
        EXPECT_EQ(module.header()->gauge_query(), result);
        EXPECT_EQ(module.header()->gauge_draw(), result);
    }
}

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

TEST_F(FrameTest, NoSlotOutsideTheKnownOnesIsCalled) {
    GaugeHeader* h = module.header();
    h->gauge_query();
    h->gauge_install(0);
    h->gauge_initialize();
    h->gauge_update();
    h->gauge_generate(0);
    h->gauge_draw();
    h->gauge_kill();
    for (const ServiceCall& call : services.calls) EXPECT_NE(call.slot, kUnexpectedSlot);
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
