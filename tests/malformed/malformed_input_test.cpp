// Malformed input to the panel host, one row per case: broken module files
// (truncated, corrupted, missing exports, a broken bitmap resource), broken
// layout and scenario files from the corpus beside this test, and bad
// command-line values. Each must end with a message naming the problem and
// a non-zero exit, never with a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct HostRun {
    bool exited;      // false when a signal ended it
    int status;       // exit status when it exited
    std::string output;
};

HostRun Panelhost(const std::string& args) {
    // exec: a signal that ends the host must reach us, not the shell's status.
    const std::string command = "exec " + std::string(PANELHOST) + " " + args + " 2>&1";
    HostRun run{false, -1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WriteScratch(const std::string& name, const std::vector<char>& bytes) {
    mkdir(SCRATCH_DIR, 0755);
    const std::string path = std::string(SCRATCH_DIR) + "/" + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Broken copies of a built module, made afresh by each run.
std::string Truncated(const std::string& module, size_t keep, const std::string& name) {
    std::vector<char> bytes = ReadFile(module);
    bytes.resize(std::min(keep, bytes.size()));
    return WriteScratch(name, bytes);
}

std::string WithBytes(const std::string& module, size_t offset, const std::string& replacement,
                      const std::string& name) {
    std::vector<char> bytes = ReadFile(module);
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<long>(offset));
    return WriteScratch(name, bytes);
}

// The test gauge with its background's DIB header made unreadable: the
// header size field of the first 40-byte BITMAPINFOHEADER of its
// width, set to 41 so that no decoder can take it for one it knows.
std::string WithBrokenBitmap(const std::string& module) {
    std::vector<char> bytes = ReadFile(module);
    const char header[4] = {40, 0, 0, 0};
    for (size_t i = 0; i + 40 <= bytes.size(); ++i) {
        // 40-byte header, one plane, 8 or 24 bits per pixel, no compression.
        if (std::memcmp(&bytes[i], header, 4) == 0 && bytes[i + 12] == 1 && bytes[i + 13] == 0 &&
            (bytes[i + 14] == 8 || bytes[i + 14] == 24) && bytes[i + 16] == 0) {
            bytes[i] = 41;
            return WriteScratch("broken_bitmap.gau", bytes);
        }
    }
    return "";
}

std::string Corpus(const std::string& name) { return std::string(CORPUS_DIR) + "/" + name; }
std::string Out(const std::string& name) { return std::string(SCRATCH_DIR) + "/" + name; }

struct Case {
    std::string args;
    std::string message;  // what the output must say
};

void ExpectClearFailure(const Case& c) {
    SCOPED_TRACE("panelhost " + c.args);
    const HostRun run = Panelhost(c.args);
    ASSERT_TRUE(run.exited) << "ended by a signal:\n" << run.output;
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << "expected '" << c.message << "' in:\n" << run.output;
}

TEST(MalformedInput, BrokenModuleFilesAreRefusedWithTheirReason) {
    const std::string dial = DIAL_PATH;
    const std::string broken_bitmap = WithBrokenBitmap(TEST_GAUGE_PATH);
    ASSERT_FALSE(broken_bitmap.empty()) << "no bitmap header found in the test gauge";
    const Case cases[] = {
        {"info " + Corpus("module_empty.gau"), "not a gauge module"},
        {"info " + Corpus("module_text.gau"), "not a gauge module"},
        {"info " + Truncated(dial, 64, "truncated_header.gau"), "truncated"},
        {"info " + Truncated(dial, ReadFile(dial).size() / 2, "truncated_half.gau"), "truncated"},
        {"info " + WithBytes(dial, 0, "\x7f" "ELG", "wrong_magic.gau"), "not a gauge module"},
        {"info " + std::string(NO_IMPORT_TABLE_MODULE), "missing export ImportTable"},
        {"info " + std::string(PLATFORM_LIBRARY), "missing export Linkage"},
        {"render " + broken_bitmap + " -o " + Out("x.png"), "bitmap"},
        {"render " + std::string(MISSING_BITMAP_MODULE) + " -o " + Out("x.png"), "bitmap"},
    };
    for (const Case& c : cases) ExpectClearFailure(c);
}

TEST(MalformedInput, BrokenLayoutFilesNameTheirLine) {
    const Case cases[] = {
        {"render " + Corpus("layout_bad_number.layout") + " -o " + Out("x.png"), "layout_bad_number.layout:1"},
        {"render " + Corpus("layout_unknown_instruction.layout") + " -o " + Out("x.png"),
         "layout_unknown_instruction.layout:2"},
        {"render " + Corpus("layout_missing_module.layout") + " -o " + Out("x.png"), "no_such_module.gau"},
        {"render " + Corpus("layout_huge_panel.layout") + " -o " + Out("x.png"), "layout_huge_panel.layout:1"},
        {"render " + Corpus("layout_gauge_without_path.layout") + " -o " + Out("x.png"),
         "layout_gauge_without_path.layout:2"},
        {"render " + Corpus("layout_binary.layout") + " -o " + Out("x.png"), "layout_binary.layout:1"},
        {"render " + Corpus("layout_empty.layout") + " -o " + Out("x.png"), "layout_empty.layout"},
    };
    for (const Case& c : cases) ExpectClearFailure(c);
}

TEST(MalformedInput, BrokenScenarioFilesNameTheirLine) {
    const std::string gauges = " --gauges " + std::string(GAUGE_DIR) + " -o " + Out("flight");
    const Case cases[] = {
        {"fly " + Corpus("scenario_time_backwards.csv") + gauges, "scenario_time_backwards.csv:4"},
        {"fly " + Corpus("scenario_unknown_column.csv") + gauges, "speed"},
        {"fly " + Corpus("scenario_long_row.csv") + gauges, "scenario_long_row.csv:2"},
        {"fly " + Corpus("scenario_empty.csv") + gauges, "scenario_empty.csv"},
        {"fly " + Corpus("scenario_nan_value.csv") + gauges, "scenario_nan_value.csv:2"},
        {"fly " + Corpus("scenario_overflowing_value.csv") + gauges, "scenario_overflowing_value.csv:2"},
        {"fly " + Corpus("scenario_bad_click.csv") + gauges, "scenario_bad_click.csv:2"},
        {"fly " + Corpus("scenario_binary.csv") + gauges, "scenario_binary.csv"},
        {"fly " + Corpus("scenario_duplicate_column.csv") + gauges, "scenario_duplicate_column.csv:1: column 3"},
        {"fly " + Corpus("scenario_nul_cell.csv") + gauges, "scenario_nul_cell.csv:3: column 2 ('airspeed')"},
    };
    for (const Case& c : cases) ExpectClearFailure(c);
}

TEST(MalformedInput, BadCommandLineValuesAreNamed) {
    const std::string module = TEST_GAUGE_PATH;
    const std::string png = " -o " + Out("x.png");
    const Case cases[] = {
        {"render " + module + " --set airspeed=nan" + png, "nan"},
        {"render " + module + " --set airspeed=1e999" + png, "1e999"},
        {"render " + module + " --set =3" + png, "unknown variable ''"},
        {"render " + module + " --set 0x=3" + png, "0x"},
        {"render " + module + " --set 0x100000000=3" + png, "0x100000000"},
        {"render " + module + " --click 5:" + png, "X:Y"},
        {"render " + module + " --click a:b" + png, "X:Y"},
        {"render " + module + " --fail 0x" + png, "0x"},
        {"render " + module + png + " --backend", "--backend"},
    };
    for (const Case& c : cases) ExpectClearFailure(c);
}

}  // namespace
