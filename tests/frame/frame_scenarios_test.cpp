// The module frame driven the way the host drives it, through the backend
// interface: Linkage, the ImportTable and a recording services handler. The
// same scenarios run on the native test gauge and on the win32 build's, at
// its preferred base and moved elsewhere so that its relocations count.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/native/native_backend.h"
#include "host/pe/pe_backend.h"
#include "platform/platform.h"
#include "tests/pe/pe_test_support.h"
#include "tests/support/recording_handler.h"

namespace {

// Loads a test gauge module through the ModuleBackend interface and runs its header's routines,
// working on the module's memory by address, never by C++ struct. The fixture's SetUp opens the
// module, writes the address of a recording handler's services table into the first import entry,
// then finds the gauge header, the element list and its first element. Scenarios call a routine
// through Routine and compare the service calls the handler recorded, with their slots, arguments
// and order. The suite at the end runs every scenario once per backend, so expected offsets come
// from the module's own RecordLayout.
constexpr char kTestGauge[] = "TVK_test.frame.gau";

struct Backend {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores, as googletest requires.
    const char* name;
    bool pe;
    uint32_t base;  // PE only; 0: the module's preferred base
};

// googletest builds a new fixture for each scenario and backend, so a scenario may change the
// handler, the import table or an element without affecting the next one.
class FrameScenarioTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        if (GetParam().pe) {
            const std::string path = PeModulePath(kTestGauge);
            SKIP_IF_NO_PE_MODULE(path, kTestGauge);
            module = OpenPeModuleAt(path, GetParam().base, &error);
        } else {
            module = OpenNativeModule(std::string(NATIVE_GAUGE_DIR) + "/" + kTestGauge, &error);
        }
        ASSERT_TRUE(module) << error;
        handler = std::make_unique<RecordingHandler>(module.get());
        // Only a marker here: install is expected to pass this value plus 4, 0x00C0FFF2, without
        // reading what lies there.
        handler->image_record = 0x00C0FFEE;
        // An unlikely value, so that a routine returning its own 0 or 1 instead of the service's
        // result is noticed.
        handler->result = 0x5A5A1234;
        services = module->InstallServices(handler.get());
        ASSERT_NE(services, 0u);
        // The module's routines reach their services through this pointer, so it has to be written
        // before the first Routine call.
        ASSERT_TRUE(module->WriteAddress(module->import_table() + module->layout().import_ptr, services));
        header = GaugeHeaderOf(*module);
        ASSERT_TRUE(module->ReadAddress(header + module->layout().header_elements, &elements));
        background = FirstElement(*module, elements);
    }

    // Runs the routine in `header_field` of the gauge header; its result.
    uint32_t Routine(uint32_t header_field, const uint32_t* args = nullptr, size_t count = 0) {
        // EXPECT rather than ASSERT throughout: googletest's ASSERT macros return without a value,
        // which a function returning uint32_t does not allow. After a failed read the address
        // stays 0.
        ModuleAddress routine = 0;
        EXPECT_TRUE(module->ReadAddress(header + header_field, &routine));
        EXPECT_TRUE(module->IsCode(routine));
        uint32_t result = 0;
        CallError error;
        EXPECT_TRUE(module->CallRoutine(routine, args, count, &result, &error)) << error.message;
        return result;
    }

    // Declared before the handler, which was made from a pointer to this module: members are
    // destroyed in reverse order, so the handler goes first.
    std::unique_ptr<ModuleBackend> module;
    std::unique_ptr<RecordingHandler> handler;
    ModuleAddress services = 0, header = 0, elements = 0, background = 0;
};

TEST_P(FrameScenarioTest, ExportedRecordsHoldTheirSuppliedValues) {
    const RecordLayout& l = module->layout();
    const ModuleAddress linkage = module->linkage();
    // After the id come ModuleStart, ModuleStop and three reserved words.
    const ModuleAddress start_field = linkage + l.linkage_module_id + 4;
    // The id takes four bytes, and each pointer after it takes address_size, which depends on the
    // backend's layout.
    const ModuleAddress stop_field = start_field + l.address_size;
    // Fields expected to read 0 start at 1, so a read that reports success but leaves the variable
    // untouched still fails the comparison.
    uint32_t module_id = 0, version = 0, import_id = 0, end_id = 1, reserved[3] = {1, 1, 1};
    ModuleAddress start = 0, stop = 0, second_header = 1, end_ptr = 1, second_element = 1;
    ASSERT_TRUE(module->ReadU32(linkage + l.linkage_module_id, &module_id));
    EXPECT_EQ(module_id, 0x13u);
    ASSERT_TRUE(module->ReadAddress(start_field, &start));
    ASSERT_TRUE(module->ReadAddress(stop_field, &stop));
    EXPECT_TRUE(module->IsCode(start)) << "ModuleStart points into code (after relocation)";
    EXPECT_TRUE(module->IsCode(stop)) << "ModuleStop points into code (after relocation)";
    ASSERT_TRUE(module->Read(stop_field + l.address_size, reserved, sizeof reserved));
    // The OR of the three is 0 only when each one is 0.
    EXPECT_EQ(reserved[0] | reserved[1] | reserved[2], 0u);
    ASSERT_TRUE(module->ReadAddress(linkage + l.linkage_gauges + l.address_size, &second_header));
    EXPECT_EQ(second_header, 0u) << "one header, then the end of the list";
    ASSERT_TRUE(module->ReadU32(module->import_table() + l.import_id, &import_id));
    EXPECT_EQ(import_id, 0x0Fu);
    // The second import entry closes the table: both its id and its pointer must be 0.
    ASSERT_TRUE(module->ReadU32(module->import_table() + l.import_entry_size + l.import_id, &end_id));
    ASSERT_TRUE(module->ReadAddress(module->import_table() + l.import_entry_size + l.import_ptr, &end_ptr));
    EXPECT_EQ(end_id, 0u);
    EXPECT_EQ(end_ptr, 0u);
    ASSERT_TRUE(module->ReadU32(header + l.header_version, &version));
    EXPECT_EQ(version, 610u);
    ModuleAddress name_address = 0;
    std::string name;
    ASSERT_TRUE(module->ReadAddress(header + l.header_gauge_name, &name_address));
    ASSERT_TRUE(module->ReadString(name_address, &name));
    EXPECT_EQ(name, "TVK_test.frame");
    ASSERT_TRUE(module->ReadAddress(elements + l.address_size, &second_element));
    EXPECT_EQ(second_element, 0u) << "one element, then the end of the list";
    // Only the moved module has a base to compare with. A pointer still made for the preferred
    // base would show up here if it lay below 0x20000000.
    if (GetParam().base != 0) {
        EXPECT_GE(linkage, GetParam().base);
        EXPECT_GE(header, GetParam().base) << "the header address was relocated";
    }
    // ModuleStart and ModuleStop take nothing and do nothing.
    uint32_t ignored;
    CallError error;
    EXPECT_TRUE(module->CallRoutine(start, nullptr, 0, &ignored, &error)) << error.message;
    EXPECT_TRUE(module->CallRoutine(stop, nullptr, 0, &ignored, &error)) << error.message;
    // The start and stop routines ran with the services table already in place, so an empty record
    // means that they called no service.
    EXPECT_TRUE(handler->calls.empty());
}

TEST_P(FrameScenarioTest, EachRoutineMakesItsServiceCallsInOrderAndHandsBackTheLastResult) {
    const RecordLayout& l = module->layout();
    const ModuleAddress E = background, H = header, A = handler->image_record + 4;
    // Two different values, one with all 32 bits set, so that a parameter that is dropped,
    // narrowed or swapped shows in the recorded arguments.
    const uint32_t install_parameter = 0xCAFEF00D, generate_parameter = 0xFFFFFFFF;
    // The mouse list is whatever the module passes; take it from the first call that has it.
    Routine(l.header_install, &install_parameter, 1);
    // Stops the test before calls[1] is indexed, should install have made fewer calls.
    ASSERT_EQ(handler->calls.size(), 3u);
    // Taking M from this call proves nothing about it by itself; the cases below then require the
    // same address in both of install's mouse calls and in kill's.
    const ModuleAddress M = handler->calls[1].args[0];

    // A null parameter means that the routine is called with no argument at all, not with a zero
    // one.
    struct Case {
        const char* routine;
        uint32_t field;
        const uint32_t* parameter;
        std::vector<RecordedService> expected;
    };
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
        // Without this the calls of earlier routines would pile up, and the exact comparison of
        // count, order and arguments below would fail.
        handler->calls.clear();
        EXPECT_EQ(Routine(c.field, c.parameter, c.parameter ? 1 : 0), handler->result)
            << c.routine << " hands back its last service's result";
        EXPECT_EQ(handler->calls, c.expected) << c.routine;
    }
}

TEST_P(FrameScenarioTest, InstallPassesTheImageRecordAddressPlusFourNotItsContents) {
    // An image record in the module's memory whose contents differ from its
    // address: Linkage, whose second field is ModuleStart.
    const ModuleAddress record = module->linkage();
    // If install read through the record instead of adding 4 to its address, it would pass this
    // value, the ModuleStart pointer. The two must differ for the last check to tell them apart.
    ModuleAddress contents = 0;
    ASSERT_TRUE(module->ReadAddress(record + 4, &contents));
    ASSERT_NE(contents, record + 4);
    handler->image_record = record;
    const uint32_t parameter = 0;
    Routine(module->layout().header_install, &parameter, 1);
    ASSERT_EQ(handler->calls.size(), 3u);
    ASSERT_EQ(handler->calls[1].args.size(), 3u);
    EXPECT_EQ(handler->calls[1].args[2], record + 4);
}

TEST_P(FrameScenarioTest, ResultsAreHandedBackUnexamined) {
    // Zero, one, all bits set and the sign bit alone: a routine that tested the result, or reduced
    // it to true or false, would alter at least one of them.
    for (uint32_t result : {0u, 1u, 0xFFFFFFFFu, 0x80000000u}) {
        handler->result = result;
        EXPECT_EQ(Routine(module->layout().header_query), result);
        EXPECT_EQ(Routine(module->layout().header_draw), result);
    }
}

TEST_P(FrameScenarioTest, ServicesTableWrittenBetweenTwoCallsIsTheOneUsedNext) {
    RecordingHandler second(module.get());
    const ModuleAddress second_table = module->InstallServices(&second);
    // With one shared table, writing its address again would change nothing in the module, so the
    // swap cannot be shown. The first handler is installed again before the skip.
    if (second_table == services) {
        module->InstallServices(handler.get());
        GTEST_SKIP() << "this backend serves every handler from one table; frame_test.cpp writes a table of its "
                        "own for this scenario";
    }
    // Update runs under the first table and draw under the second. A routine that kept the pointer
    // from an earlier call would send the draw to the first handler.
    Routine(module->layout().header_update);
    ASSERT_TRUE(module->WriteAddress(module->import_table() + module->layout().import_ptr, second_table));
    Routine(module->layout().header_draw);
    EXPECT_EQ(handler->calls, (std::vector<RecordedService>{{SERVICE_UPDATE_ELEMENTS, {background}}}));
    EXPECT_EQ(second.calls, (std::vector<RecordedService>{{SERVICE_DRAW_ELEMENTS, {background}}}));
}

TEST_P(FrameScenarioTest, NoSlotOutsideTheKnownOnesIsCalled) {
    const RecordLayout& l = module->layout();
    const uint32_t parameter = 0;
    for (uint32_t field : {l.header_query, l.header_install, l.header_initialize, l.header_update,
                           l.header_generate, l.header_draw, l.header_kill}) {
        // Install and generate take one argument and the other five none; the count passed to
        // CallRoutine has to match.
        const bool takes_parameter = field == l.header_install || field == l.header_generate;
        Routine(field, takes_parameter ? &parameter : nullptr, takes_parameter ? 1 : 0);
    }
    const uint32_t known[] = {SERVICE_QUERY_ELEMENTS,      SERVICE_INSTALL_ELEMENTS,    SERVICE_INITIALIZE_ELEMENTS,
                              SERVICE_UPDATE_ELEMENTS,     SERVICE_GENERATE_ELEMENTS,   SERVICE_DRAW_ELEMENTS,
                              SERVICE_KILL_ELEMENTS,       SERVICE_INSTALL_MOUSE_RECTS, SERVICE_REGISTER_MOUSE_RECTS,
                              SERVICE_UNREGISTER_MOUSE_RECTS};
    // With no calls recorded the loop below would pass without checking anything.
    ASSERT_FALSE(handler->calls.empty());
    for (const RecordedService& call : handler->calls)
        EXPECT_NE(std::find(std::begin(known), std::end(known), call.slot), std::end(known)) << call;
}

TEST_P(FrameScenarioTest, ResourcesComeFromTheModulesOwnResources) {
    std::vector<uint8_t> bitmap;
    ASSERT_TRUE(module->LoadResource(MAKEINTRESOURCEA(4096), RT_BITMAP, &bitmap));
    EXPECT_EQ(bitmap.size(), 40u + 1024u + 8u);
    // The header's first field is its own size, 40. A bitmap file header would put the letter B,
    // 0x42, here instead.
    EXPECT_EQ(bitmap[0], 40) << "BITMAPINFOHEADER, no file header";
    EXPECT_FALSE(module->LoadResource(MAKEINTRESOURCEA(4097), RT_BITMAP, &bitmap));
    EXPECT_FALSE(module->LoadResource("STOP", "WAV", &bitmap));
}

TEST_P(FrameScenarioTest, RecordsAreWritableAndCodeIsNot) {
    const RecordLayout& l = module->layout();
    ModuleAddress routine = 0;
    ASSERT_TRUE(module->ReadAddress(header + l.header_update, &routine));
    EXPECT_FALSE(module->WriteU32(routine, 0xCCCCCCCC)) << "code stays as loaded";
    EXPECT_TRUE(module->WriteAddress(background + l.static_image, 0x1234));
    // The variable routine serves only as a four-byte buffer here; its former value is no longer
    // needed.
    EXPECT_FALSE(module->Read(0x1000, &routine, 4)) << "unmapped memory is reported, not read";
}

// The third entry loads the same PE file as the second but at 0x20000000, so the two differ only
// in whether relocation takes place.
INSTANTIATE_TEST_SUITE_P(Backends, FrameScenarioTest,
                         ::testing::Values(Backend{"Native", false, 0}, Backend{"PePreferred", true, 0},
                                           Backend{"PeMoved", true, 0x20000000u}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
