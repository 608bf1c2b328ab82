// Loading modules: every way a file can fail to be a usable gauge module
// gives a message naming the file and what was expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/cockpit/panel.h"

namespace {

struct LoadCase {
    std::string path;
    std::string expected;  // part of the message
};

std::string Broken(const char* kind) { return std::string(BROKEN_DIR) + "/broken_" + kind + ".gau"; }

std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = testing::TempDir() + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The identification and file header of a 32-bit x86 shared library.
std::string Elf32Header() {
    // The literal is split after \x7f because E is a hex digit and would be read as part of the
    // escape. Seven bytes: four of magic, then 1 for 32-bit, 1 for little-endian and 1 for the
    // version.
    std::string bytes("\x7f" "ELF\x01\x01\x01", 7);
    // An ELF32 header is 52 bytes. The fields set below are little-endian and small, so writing
    // the low byte is enough once the rest is zero.
    bytes.resize(52, '\0');
    bytes[16] = 3;   // e_type: shared object
    bytes[18] = 3;   // e_machine: i386
    bytes[20] = 1;   // e_version
    bytes[40] = 52;  // e_ehsize
    return bytes;
}

TEST(Loading, BadModulesAreRefusedWithTheReason) {
    // The rows go from the path, through the file's first bytes, to the exports and records of a
    // module. truncated.gau has the six-byte start of a 64-bit ELF file, so it is taken for a
    // native module and fails only when loaded.
    const LoadCase cases[] = {
        {"/no/such/module.gau", "no such file"},
        {testing::TempDir(), "not a file"},
        {WriteFile("text.gau", "hello, not a module"), "not a gauge module"},
        {WriteFile("empty.gau", ""), "not a gauge module"},
        {WriteFile("truncated.gau", "\x7f" "ELF\x02\x01"), "cannot load as a native gauge module"},
        {WriteFile("elf32.gau", Elf32Header()), "a 32-bit Linux library; build the native modules for x86-64"},
        {PLATFORM_LIBRARY, "missing export Linkage"},
        {Broken("no_import_table"), "missing export ImportTable"},
        {Broken("bad_module_id"), "module_id is 0x14, expected 0x13"},
        {Broken("bad_version"), "version is 611, expected 610"},
        {Broken("bad_header_list"), "exactly one GaugeHeader"},
        {Broken("missing_bitmap"), "bitmap resource 4096 is missing"},
        {Broken("bad_slot"), "unsupported service slot 30"},
    };
    for (const LoadCase& c : cases) {
        std::string error;
        std::unique_ptr<Panel> panel = Panel::Open(SingleModuleLayout(c.path), BackendChoice::kByFile, &error);
        EXPECT_FALSE(panel) << c.path;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.path << ": " << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << "the message names the file: " << error;
    }
}

// A bare file name is the file in the current folder, never a library found
// by the loader's search: here the name of a library this process has
// loaded already, which dlopen would hand back instead of the file.
TEST(Loading, ABareNameIsTheFileInTheCurrentFolder) {
    const std::string folder = testing::TempDir() + "bare_name";
    std::filesystem::create_directories(folder);
    const std::string name = std::filesystem::path(PLATFORM_LIBRARY).filename().string();
    // The test gauge under the library's name: a search by name would find a library without
    // Linkage, and the open would fail.
    std::filesystem::copy_file(TEST_GAUGE_PATH, folder + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path was = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back right after the open,
    // before anything is checked.
    std::filesystem::current_path(folder);
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(SingleModuleLayout(name), BackendChoice::kByFile, &error);
    std::filesystem::current_path(was);
    EXPECT_TRUE(panel) << error;
    std::filesystem::remove_all(folder);
}

TEST(Loading, BackendMustMatchTheFile) {
    // The length 4 keeps the zero byte at which a plain C string would end. With 60 more zeros
    // this makes 64 bytes, the size of a DOS header with nothing behind it.
    std::string pe = WriteFile("fake_pe.gau", std::string("MZ\x90\0", 4) + std::string(60, '\0'));
    std::string error;
    EXPECT_FALSE(OpenModule(TEST_GAUGE_PATH, BackendChoice::kPe, &error));
    EXPECT_NE(error.find("needs a PE32 module"), std::string::npos) << error;
    EXPECT_FALSE(OpenModule(pe, BackendChoice::kNative, &error));
    EXPECT_NE(error.find("needs an ELF module"), std::string::npos) << error;
    EXPECT_FALSE(OpenModule(pe, BackendChoice::kByFile, &error)) << "a header alone is no module";
    EXPECT_NE(error.find(pe), std::string::npos) << error;
}

TEST(Loading, ServicesTableIsWrittenIntoImportTable) {
    std::string error;
    std::unique_ptr<ModuleBackend> module = OpenModule(TEST_GAUGE_PATH, BackendChoice::kByFile, &error);
    ASSERT_TRUE(module) << error;
    // Ownership moves into the gauge below; this plain pointer is good for as long as the gauge
    // keeps the module.
    ModuleBackend* raw = module.get();
    // Declared before the gauge, which is given its address, so that it is destroyed after it.
    PanelState state;
    std::unique_ptr<Gauge> gauge = Gauge::Open(std::move(module), &state, &error);
    ASSERT_TRUE(gauge) << error;
    ModuleAddress table = 0;
    // The address is read back from the module's own memory, at the offset its layout gives for
    // import_ptr.
    ASSERT_TRUE(raw->ReadAddress(raw->import_table() + raw->layout().import_ptr, &table));
    EXPECT_NE(table, 0u);
    ASSERT_TRUE(gauge->Install(7));
    ASSERT_TRUE(gauge->Initialize());
    ASSERT_TRUE(gauge->Update());
    ASSERT_TRUE(gauge->Draw()) << "drawing without a frame attached does nothing";
    uint32_t count = 0;
    ASSERT_TRUE(gauge->Query(&count));
    EXPECT_EQ(count, 1u) << "QueryElements answers the number of elements";
    EXPECT_TRUE(gauge->mouse().registered);
    ASSERT_TRUE(gauge->Kill());
    EXPECT_FALSE(gauge->mouse().registered);
    EXPECT_FALSE(gauge->Update()) << "update after kill is refused";
}

TEST(Loading, OneModulePlacedTwiceRunsTwoCopies) {
    PanelLayout layout;
    layout.width = 20;
    layout.height = 20;
    layout.gauges = {{TEST_GAUGE_PATH, 0, 0}, {TEST_GAUGE_PATH, 5, 5}};
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(layout, BackendChoice::kByFile, &error);
    ASSERT_TRUE(panel) << error;
    ASSERT_EQ(panel->gauges().size(), 2u);
    // dlopen gives one image for one path however often it is asked, and both gauges would then
    // share their records. Different Linkage addresses show two images.
    EXPECT_NE(panel->gauges()[0]->module().linkage(), panel->gauges()[1]->module().linkage())
        << "each placement has records of its own";
    EXPECT_EQ(panel->gauges()[1]->module().path(), TEST_GAUGE_PATH) << "the copy goes by the user's file";
}

TEST(Loading, GaugeMustFitOnThePanel) {
    PanelLayout layout;
    // A 20 by 20 panel takes this gauge in the test above, so the height is enough and the width
    // of 3 is what fails.
    layout.width = 3;
    layout.height = 20;
    layout.gauges = {{TEST_GAUGE_PATH, 0, 0}};
    std::string error;
    EXPECT_FALSE(Panel::Open(layout, BackendChoice::kByFile, &error));
    EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
}

}  // namespace
