// Malformed input to the panel host, one row per case: broken module files
// (truncated, corrupted, missing exports, a broken bitmap resource), broken
// layout and scenario files from the corpus beside this test, and bad
// command-line values. Each must end with a message naming the problem and
// a non-zero exit, never with a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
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

// `within`: seconds after which the host is killed, for input that could
// make it wait for ever; 0 for none.
HostRun Panelhost(const std::string& args, int within = 0) {
    // exec: a signal that ends the host must reach us, not the shell's status.
    const std::string limit = within > 0 ? "timeout -s KILL " + std::to_string(within) + " " : "";
    const std::string command = "exec " + limit + std::string(PANELHOST) + " " + args + " 2>&1";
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

void ExpectClearFailure(const Case& c, int within = 0) {
    SCOPED_TRACE("panelhost " + c.args);
    const HostRun run = Panelhost(c.args, within);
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
        // X-Plane stopped in the middle of writing a row.
        {"fly " + Corpus("xplane_cut_short.txt") + gauges,
         "xplane_cut_short.txt:4: the row has 3 cells where the header names 5"},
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

// Win32 modules that misbehave on purpose, run on the emulated CPU: each
// stops at its limit with a message naming the module, the routine or
// callback and the limit, and nothing hangs or crashes the host.
std::string Hostile(const std::string& kind) { return std::string(PE_HOSTILE_DIR) + "/TVK_test." + kind + ".gau"; }

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A copy of `module` with the first `from` bytes replaced by `to`; empty when
// `from` is not there.
std::string WithReplaced(const std::string& module, const std::string& from, const std::string& to,
                         const std::string& name) {
    std::vector<char> bytes = ReadFile(module);
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    if (at == bytes.end()) return "";
    std::copy(to.begin(), to.end(), at);
    return WriteScratch(name, bytes);
}

std::string LayoutOf(const std::string& module, const std::string& name) {
    const std::string text = "panel 400 400\ngauge " + module + " 0 0\n";
    return WriteScratch(name, std::vector<char>(text.begin(), text.end()));
}

TEST(MalformedInput, HostileEmulatedModulesStopAtTheirLimit) {
    if (!Exists(Hostile("runaway"))) GTEST_SKIP() << "the hostile modules are built by the win32 preset";
    // A small budget keeps the runaway cases quick.
    setenv("PANELHOST_GUEST_INSTRUCTIONS", "2000000", 1);
    const std::string png = " -o " + Out("x.png");
    // DllMain's "mov eax, 1; ret 12" made "jmp $" (a loop on itself).
    const std::string looping_dll_main = WithReplaced(std::string(PE_GAUGE_DIR) + "/TVK_test.frame.gau",
                                                      std::string("\xB8\x01\x00\x00\x00\xC2\x0C\x00", 8),
                                                      std::string("\xEB\xFE", 2), "TVK_test.frame.gau");
    ASSERT_FALSE(looping_dll_main.empty()) << "DllMain's code not found in the win32 test gauge";
    const std::string runaway_limit = "value callback of element 4096: " + Hostile("runaway") +
                                      ": value callback at 0x";
    const Case cases[] = {
        {"info " + looping_dll_main, "DllMain failed: still running at"},
        {"info " + looping_dll_main, "after 2000000 instructions, the limit for one call"},
        {"render " + Hostile("runaway") + png, runaway_limit},
        {"render " + Hostile("runaway") + png, "after 2000000 instructions, the limit for one call"},
        {"fly -o " + Out("runaway-flight") + " --layout " + LayoutOf(Hostile("runaway"), "runaway.layout"),
         "GaugeUpdate: value callback of element 4096"},
        {"render " + Hostile("recursive") + png, "nested more than 16 deep, the limit"},
        {"render " + Hostile("silent") + png,
         "value callback of element 4096: " + Hostile("silent") +
             ": value callback at 0x"},
        {"render " + Hostile("silent") + png, "returned no floating-point value (the x87 stack is empty)"},
        {"info " + Hostile("hoarder"),
         "GaugeInitialize: " + Hostile("hoarder") + ": routine at 0x"},
        {"info " + Hostile("hoarder"),
         "would pass the cap on what a module may hold (32 buffers, 16777216 bytes in all; 4 held)"},
    };
    for (const Case& c : cases) ExpectClearFailure(c);
    unsetenv("PANELHOST_GUEST_INSTRUCTIONS");
}

// A renamed lamp still runs, but every command says why it will be silent.
TEST(MalformedInput, RenamedModuleIsWarnedAbout) {
    const std::string lamp = std::string(PE_GAUGE_DIR) + "/TVK_lamp.press.gau";
    if (!Exists(lamp)) GTEST_SKIP() << "the win32 lamps are built by the win32 preset";
    const std::string renamed = WriteScratch("press_lamp_copy.gau", ReadFile(lamp));
    const std::string warning =
        "the file name differs from the gauge name \"TVK_lamp.press\" (expected "
        "TVK_lamp.press.gau); a lamp renamed this way plays no sound";
    const std::string commands[] = {
        "info " + renamed,
        "render " + renamed + " -o " + Out("renamed.png"),
        "fly -o " + Out("renamed-flight") + " --quiet --layout " + LayoutOf(renamed, "renamed.layout"),
    };
    for (const std::string& args : commands) {
        SCOPED_TRACE("panelhost " + args);
        const HostRun run = Panelhost(args);
        ASSERT_TRUE(run.exited) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(warning), std::string::npos) << run.output;
    }
    const std::string verify = "exec " + std::string(GAUGE_VERIFY) + " " + renamed + " 2>&1";
    FILE* pipe = popen(verify.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_NE(output.find(warning), std::string::npos) << output;
}

// A file of `size` bytes that takes no disk: `start`, then a hole.
std::string Sparse(const std::string& name, const std::string& start, off_t size) {
    const std::string path = WriteScratch(name, std::vector<char>(start.begin(), start.end()));
    EXPECT_EQ(truncate(path.c_str(), size), 0) << path;
    return path;
}

// Devices, pipes and files past a limit, named wherever a command reads a
// file: each is refused at once with its name and what it is (or the limit),
// never read into memory and never waited on.
TEST(MalformedInput, DevicesPipesAndHugeFilesAreRefusedAtOnce) {
    const std::string fifo = Out("pipe.csv");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string gauges = " --gauges " + std::string(GAUGE_DIR);
    const std::string flight = gauges + " --quiet -o " + Out("device-flight");
    const std::string png = " -o " + Out("x.png");
    const std::string huge_scenario = Sparse("huge.csv", "time,airspeed\n0,100\n", 300 << 20);
    const std::string huge_module = Sparse("huge.gau", "\x7f" "ELF", 100 << 20);
    const std::string huge_layout = Sparse("huge.layout", "panel 10 10\n", 2 << 20);
    const std::string cell = "time,airspeed\n0," + std::string(300000, '9') + "\n";
    const std::string long_cell = WriteScratch("long_cell.csv", std::vector<char>(cell.begin(), cell.end()));
    const std::string device_gauge = LayoutOf("/dev/zero", "device_gauge.layout");
    const char* kDevice = "/dev/zero: cannot read it as the ";
    const Case cases[] = {
        {"render /dev/zero" + png, std::string(kDevice) + "layout file: it is a character device"},
        {"render " + fifo + png, "pipe.csv: cannot read it as the layout file: it is a pipe (FIFO)"},
        {"render " + device_gauge + png, "/dev/zero: not a file"},
        {"info " + fifo, "pipe.csv: not a file"},
        {"compare builtin /dev/zero" + gauges, "B: " + std::string(kDevice) + "layout file"},
        {"compare builtin builtin /dev/zero" + gauges, std::string(kDevice) + "scenario file"},
        {"compare builtin builtin " + fifo + gauges, "pipe.csv: cannot read it as the scenario file"},
        {"fly /dev/zero" + flight, std::string(kDevice) + "scenario file"},
        {"fly --layout " + fifo + flight, "pipe.csv: cannot read it as the layout file"},
        {"check /dev/zero" + gauges, std::string(kDevice) + "check file"},
        {"check " + fifo + gauges, "pipe.csv: cannot read it as the check file"},
        {"serve /dev/zero --port 0", std::string(kDevice) + "layout file"},
        {"serve --scenario " + fifo + " --port 0" + gauges, "pipe.csv: cannot read it as the scenario file"},
        {"fly " + huge_scenario + flight, "huge.csv: the scenario file is 300 MiB, more than the 128 MiB"},
        {"render " + huge_layout + png, "huge.layout: the layout file is 2 MiB, more than the 1 MiB"},
        {"info " + huge_module, "huge.gau: the gauge module is 100 MiB, more than the 64 MiB"},
        {"fly " + long_cell + flight,
         "long_cell.csv:2: column 2: the cell is 300000 bytes long, more than the 4 KiB a cell may hold"},
    };
    for (const Case& c : cases) ExpectClearFailure(c, 60);
    // Messages quote a short excerpt of a cell, never the cell: one past the
    // limit, and one within it that is no number.
    const std::string wide = "time,airspeed\n0," + std::string(4000, 'x') + "\n";
    const std::string wide_cell = WriteScratch("wide_cell.csv", std::vector<char>(wide.begin(), wide.end()));
    for (const std::string& file : {long_cell, wide_cell}) {
        const HostRun run = Panelhost("fly " + file + flight, 60);
        EXPECT_NE(run.status, 0) << run.output.substr(0, 2000);
        EXPECT_LT(run.output.size(), 1000u) << run.output.substr(0, 2000);
    }
    unlink(fifo.c_str());
}

}  // namespace
