// The test gauge run on the emulated CPU and driven the way the host drives
// it: through Linkage, the ImportTable and a services handler; at the
// module's preferred base and moved elsewhere, so its relocations count.
#include <gtest/gtest.h>

#include "host/pe/pe_backend.h"
#include "platform/platform.h"
#include "tests/pe/pe_test_support.h"

namespace {

// Both load bases run this one module, so its expected ids, name and bitmap are written once in
// the tests below.
constexpr char kTestGauge[] = "TVK_test.frame.gau";

// The parameter is the base address to load at, 0 meaning the module's preferred one. SetUp opens
// the module, gives it a services table and looks up its gauge header and first element; the tests
// then call routines through Routine() and compare what the handler recorded.
class PeFrameTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        std::string path = PeModulePath(kTestGauge);
        SKIP_IF_NO_PE_MODULE(path, kTestGauge);
        std::string error;
        module = OpenPeModuleAt(path, GetParam(), &error);
        // A failed ASSERT here ends SetUp, and gtest then leaves out the test body, so no test
        // runs with a null module or a zero header.
        ASSERT_TRUE(module) << error;
        handler = std::make_unique<RecordingHandler>(module.get());
        // An arbitrary marker: the install case expects this value plus 4, 0x00C0FFF2, as an
        // argument, which shows that the module used what the handler gave it.
        handler->image_record = 0x00C0FFEE;
        // A value unlikely to arise by chance, so a routine returning it must have passed on a
        // service's result.
        handler->result = 0x5A5A1234;
        services = module->InstallServices(handler.get());
        ASSERT_NE(services, 0u);
        // The module finds its services through this pointer in the first import entry, so it has
        // to be filled in before any routine that calls a service.
        ASSERT_TRUE(module->WriteAddress(module->import_table() + module->layout().import_ptr, services));
        header = GaugeHeaderOf(*module);
        ModuleAddress list = 0;
        ASSERT_TRUE(module->ReadAddress(header + module->layout().header_elements, &list));
        background = FirstElement(*module, list);
    }

    // Takes the routine's address from the gauge header at `header_field` on every call, checks
    // that it lies in code, then runs it. The checks are EXPECTs because a function returning a
    // value cannot use ASSERT; after a failure the test goes on.
    uint32_t Routine(uint32_t header_field, const uint32_t* args = nullptr, size_t count = 0) {
        ModuleAddress routine = 0;
        EXPECT_TRUE(module->ReadAddress(header + header_field, &routine));
        EXPECT_TRUE(module->IsCode(routine));
        uint32_t result = 0;
        CallError error;
        EXPECT_TRUE(module->CallRoutine(routine, args, count, &result, &error)) << error.message;
        return result;
    }

    // Declared before the handler, which holds a pointer to it: members are destroyed in reverse
    // order, so the module outlives the handler.
    std::unique_ptr<ModuleBackend> module;
    std::unique_ptr<RecordingHandler> handler;
    ModuleAddress services = 0, header = 0, background = 0;
};

// Reads the records the module exports, following each pointer as the host would, so a pointer
// left unrelocated shows up as a wrong address or a failed read.
TEST_P(PeFrameTest, ExportedRecordsHoldTheirSuppliedValuesAtTheLoadBase) {
    const RecordLayout& l = module->layout();
    // The values expected to be zero start at 1, so a read that reports success without storing
    // anything cannot pass for a list's end.
    uint32_t module_id = 0, version = 0, import_id = 0, end_id = 1;
    ModuleAddress second_header = 1, start = 0, end_ptr = 1;
    std::string name;
    ASSERT_TRUE(module->ReadU32(module->linkage() + l.linkage_module_id, &module_id));
    EXPECT_EQ(module_id, 0x13u);
    ASSERT_TRUE(module->ReadAddress(module->linkage() + 4, &start));
    EXPECT_TRUE(module->IsCode(start)) << "ModuleStart points into code after relocation";
    // The gauge list holds 4-byte header addresses; the second one is null and ends the list after
    // one gauge.
    ASSERT_TRUE(module->ReadAddress(module->linkage() + l.linkage_gauges + 4, &second_header));
    EXPECT_EQ(second_header, 0u);
    ASSERT_TRUE(module->ReadU32(module->import_table() + l.import_id, &import_id));
    EXPECT_EQ(import_id, 0x0Fu);
    // One entry further on, both the id and the pointer must be zero, which closes the import
    // table.
    ASSERT_TRUE(module->ReadU32(module->import_table() + l.import_entry_size + l.import_id, &end_id));
    ASSERT_TRUE(module->ReadAddress(module->import_table() + l.import_entry_size + l.import_ptr, &end_ptr));
    EXPECT_EQ(end_id, 0u);
    EXPECT_EQ(end_ptr, 0u);
    ASSERT_TRUE(module->ReadU32(header + l.header_version, &version));
    EXPECT_EQ(version, 610u);
    ModuleAddress name_address = 0;
    ASSERT_TRUE(module->ReadAddress(header + l.header_gauge_name, &name_address));
    ASSERT_TRUE(module->ReadString(name_address, &name));
    EXPECT_EQ(name, "TVK_test.frame");
    // Checked for the moved load only, since every unsigned address is at least 0 and the
    // comparison would prove nothing.
    if (GetParam() != 0) {
        EXPECT_GE(module->linkage(), GetParam());
        EXPECT_GE(header, GetParam()) << "the header address was relocated";
    }
    // ModuleStart and ModuleStop take nothing and do nothing.
    uint32_t ignored;
    CallError error;
    EXPECT_TRUE(module->CallRoutine(start, nullptr, 0, &ignored, &error)) << error.message;
}

TEST_P(PeFrameTest, EachRoutineMakesItsServiceCallsInOrderAndHandsBackTheLastResult) {
    const RecordLayout& l = module->layout();
    // With image_record at 0x00C0FFEE, A is 0x00C0FFF2, the third argument expected when the mouse
    // rectangles are installed.
    const ModuleAddress E = background, H = header, A = handler->image_record + 4;
    const uint32_t install_parameter = 0xCAFEF00D, generate_parameter = 0xFFFFFFFF;
    Routine(l.header_install, &install_parameter, 1);
    // An ASSERT, because the next line indexes the second recorded call.
    ASSERT_EQ(handler->calls.size(), 3u);
    // The mouse rectangle address is learned from this first install rather than read from a
    // record. The table then requires the same address in install, register and unregister. It is
    // copied out because the loop clears the recorded calls.
    const ModuleAddress M = handler->calls[1].args[0];

    // A null `parameter` marks a routine that takes no argument; the loop turns it into an
    // argument count of 0, otherwise 1.
    struct Case {
        const char* routine;
        uint32_t field;
        const uint32_t* parameter;
        std::vector<RecordedService> expected;
    };
    // Order within a row matters, as the lists are compared whole: install sets up the elements
    // before the mouse rectangles, and kill unregisters the rectangles before it kills the
    // elements.
    const Case cases[] = {
        {"query", l.header_query, nullptr, {{SERVICE_QUERY_ELEMENTS, {E}}}},
        {"install", l.header_install, &install_parameter,
         {{SERVICE_INSTALL_ELEMENTS, {E, install_parameter}}, {SERVICE_INSTALL_MOUSE_RECTS, {M, H, A}},
          {SERVICE_REGISTER_MOUSE_RECTS, {M, H}}}},
        {"initialize", l.header_initialize, nullptr, {{SERVICE_INITIALIZE_ELEMENTS, {E}}}},
        {"update", l.header_update, nullptr, {{SERVICE_UPDATE_ELEMENTS, {E}}}},
        {"generate", l.header_generate, &generate_parameter, {{SERVICE_GENERATE_ELEMENTS, {E, generate_parameter}}}},
        {"draw", l.header_draw, nullptr, {{SERVICE_DRAW_ELEMENTS, {E}}}},
        {"kill", l.header_kill, nullptr, {{SERVICE_UNREGISTER_MOUSE_RECTS, {M, H}}, {SERVICE_KILL_ELEMENTS, {E}}}},
    };
    for (const Case& c : cases) {
        // Leaves only this routine's calls to compare, without those of the first install or the
        // previous row.
        handler->calls.clear();
        EXPECT_EQ(Routine(c.field, c.parameter, c.parameter ? 1 : 0), handler->result) << c.routine;
        EXPECT_EQ(handler->calls, c.expected) << c.routine;
    }
}

// The module must read the services pointer afresh on each call. Had it kept the first table's
// address, the draw would land in `handler` and both comparisons would fail.
TEST_P(PeFrameTest, ServicesTableWrittenBetweenTwoCallsIsTheOneUsedNext) {
    RecordingHandler second(module.get());
    ModuleAddress second_table = module->InstallServices(&second);
    ASSERT_NE(second_table, services);
    Routine(module->layout().header_update);
    ASSERT_TRUE(module->WriteAddress(module->import_table() + module->layout().import_ptr, second_table));
    Routine(module->layout().header_draw);
    // Whole lists are compared, so a call that reached the wrong handler, or both, is noticed too.
    ASSERT_EQ(handler->calls, (std::vector<RecordedService>{{SERVICE_UPDATE_ELEMENTS, {background}}}));
    ASSERT_EQ(second.calls, (std::vector<RecordedService>{{SERVICE_DRAW_ELEMENTS, {background}}}));
}

TEST_P(PeFrameTest, ResourcesComeFromTheModulesOwnResourceSection) {
    std::vector<uint8_t> bitmap;
    ASSERT_TRUE(module->LoadResource(MAKEINTRESOURCEA(4096), RT_BITMAP, &bitmap));
    // The parts add up to 1072 bytes, so missing or extra bytes at either end change the size.
    EXPECT_EQ(bitmap.size(), 40u + 1024u + 8u);
    // A bitmap resource starts directly with its info header, whose first field is its own size,
    // 40. A bitmap file would start with the letter B, 0x42, instead.
    EXPECT_EQ(bitmap[0], 40) << "BITMAPINFOHEADER, no file header";
    // An absent number and an absent name must both come back as false, not as some neighbouring
    // resource.
    EXPECT_FALSE(module->LoadResource(MAKEINTRESOURCEA(4097), RT_BITMAP, &bitmap));
    EXPECT_FALSE(module->LoadResource("STOP", "WAV", &bitmap));
}

// The host writes into the module's records, as SetUp does with the import table, so those must
// accept writes while the pages holding routines refuse them.
TEST_P(PeFrameTest, RecordsAreWritableAndCodeIsNot) {
    const RecordLayout& l = module->layout();
    ModuleAddress routine = 0;
    ASSERT_TRUE(module->ReadAddress(header + l.header_update, &routine));
    EXPECT_FALSE(module->WriteU32(routine, 0xCCCCCCCC)) << "code stays as loaded";
    EXPECT_TRUE(module->WriteAddress(background + l.static_image, 0x1234));
    // `routine` serves only as a 4-byte buffer here; its address is no longer needed.
    EXPECT_FALSE(module->Read(0x1000, &routine, 4)) << "unmapped memory is reported, not read";
}

// Every test runs twice. At 0x20000000, a multiple of 64 KiB, addresses stored in the file are
// right only once relocated.
INSTANTIATE_TEST_SUITE_P(LoadBase, PeFrameTest, ::testing::Values(0u, 0x20000000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // gtest puts this at the end of the test's name and accepts only
                             // letters, digits and underscores, so a formatted address with
                             // punctuation would not do.
                             return info.param == 0 ? std::string("Preferred") : std::string("Moved");
                         });

}  // namespace
