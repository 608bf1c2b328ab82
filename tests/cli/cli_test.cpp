// The command line: help, and a clear message with a non-zero exit for every
// kind of bad input to each command.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/decoded_media.h"

namespace {

// Runs the panelhost program as a separate process and judges it by its exit status, its printed
// text and the files it leaves. A typical test writes a small CSV or layout with Scratch, hands a
// command line to Panelhost, which runs it through the shell, and searches the output for a
// phrase. Tests that must signal or limit the process use StartPanelhost and WaitForExit, since
// popen gives no process id. Scratch files outlive a test, so several tests delete an old output
// first; otherwise a leftover could pass for a new result.
struct CliRun {
    // The exit status, or -1 when the pipe could not be opened or the command did not exit
    // normally. The tests read 0 as success, 1 as a failed check, a difference or a flight that
    // broke off, and 2 as input refused.
    int status;
    std::string output;  // stdout and stderr together
};

// stderr goes with stdout, or to the file `stderr_path` names.
CliRun Panelhost(const std::string& args, const std::string& stderr_path = "") {
    // The arguments reach the shell unquoted, so a path with spaces would split and a redirection
    // inside args takes effect. Redirections apply from left to right, so the one appended here
    // wins over an earlier one for stderr unless args ends in a comment sign.
    std::string command = std::string(PANELHOST) + " " + args + (stderr_path.empty() ? " 2>&1" : " 2>" + stderr_path);
    FILE* pipe = popen(command.c_str(), "r");
    CliRun run{-1, ""};
    if (!pipe) return run;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    // pclose waits for the command to end and returns its wait status, which must be decoded
    // before it means an exit code. The loop above has read to end of file by then, so the command
    // cannot block on a full pipe.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Writes `text` to a scratch file and returns its path, replacing a file of that name. Two tests
// that choose the same name share the file, so names should differ. The result of mkdir is ignored
// because the folder usually exists already.
std::string Scratch(const std::string& name, const std::string& text) {
    mkdir(SCRATCH_DIR, 0755);
    std::string path = std::string(SCRATCH_DIR) + "/" + name;
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before a command gets the path. The string is written by its length, so
    // a NUL byte inside it reaches the file too.
    std::ofstream(path) << text;
    return path;
}

// Reads the whole file without newline translation. A file that cannot be opened yields an empty
// string, so comparing with "" does not tell an absent file from an empty one.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True for folders as well as files; the check that no "failures" folder was made relies on that.
bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A folder made afresh under the scratch folder.
std::string FreshFolder(const std::string& name) {
    const std::string folder = std::string(SCRATCH_DIR) + "/" + name;
    // The path goes to the shell unquoted, so `name` must hold no spaces or shell characters. The
    // folder itself is then made by a plain mkdir, which creates one level only, so `name` must
    // not be a nested path either.
    std::system(("rm -rf " + folder).c_str());
    mkdir(SCRATCH_DIR, 0755);
    mkdir(folder.c_str(), 0755);
    return folder;
}

// A check whose one expectation fails: the pressure lamp is dark at full pressure.
const char kFailingCheck[] = "time,0x94,expect:lit:TVK_lamp.press\n0,16384,1\n";

// `check -o DIR` takes away only the pictures an earlier check left in
// DIR/failures, never the user's own files beside them.
TEST(Cli, CheckKeepsTheUsersFilesInItsFailuresFolder) {
    const std::string out = FreshFolder("check-keeps");
    mkdir((out + "/failures").c_str(), 0755);
    const std::string notes = out + "/failures/notes.txt", old = out + "/failures/t0009.00-line7-lit-old.png";
    std::ofstream(notes) << "mine";
    std::ofstream(old) << "an earlier run's picture";
    const std::string check = Scratch("keeps.csv", kFailingCheck);
    CliRun run = Panelhost("check " + check + " --layout " + std::string(PRESS_LAMP_PATH) + " -o " + out);
    // Status 1 means the check ran and an expectation failed. A refusal would give 2, and then no
    // picture would be drawn and the expectations below would say nothing about clearing the
    // folder.
    ASSERT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(Contents(notes), "mine");
    EXPECT_FALSE(Exists(old)) << "an earlier run's picture is not this run's";
    EXPECT_TRUE(Exists(out + "/failures/t0000.00-line2-lit-TVK_lamp.press.png")) << run.output;
}

// An output that is one of the command's inputs is refused before anything
// is written, whatever path names it; an output that cannot be written is
// refused before the flight, not after it.
TEST(Cli, OutputsAreCheckedBeforeTheWorkAndNeverWriteOverInputs) {
    const std::string lamp = PRESS_LAMP_PATH;
    const std::string folder = FreshFolder("outputs");
    const std::string check = folder + "/lamp.csv", scenario = folder + "/events.csv";
    const std::string layout = folder + "/panel.png";  // a layout file, whatever its name says
    std::ofstream(check) << kFailingCheck;
    std::ofstream(scenario) << "time,oil_pressure\n0,21\n1,19\n";
    std::ofstream(layout) << "panel 100 100\ngauge " << lamp << " 0 0\n";
    // These folders stand where an output file would go: events-folder is named as the JUnit
    // report, and taken/events.csv blocks the events file of a flight into "taken". A path that
    // exists but is a folder must be refused with its own message.
    mkdir((folder + "/events-folder").c_str(), 0755);
    mkdir((folder + "/taken").c_str(), 0755);
    mkdir((folder + "/taken/events.csv").c_str(), 0755);
    struct Case {
        std::string args, expected;
    };
    // The second case spells the check file's path with "/./" in the middle, so comparing path
    // strings would miss that it is the same file. The last case writes a PNG over a layout file
    // whose name ends in .png, so the extension gives no warning either.
    const Case cases[] = {
        {"check " + check + " --layout " + lamp + " -o " + folder + "/c --junit " + check, "a file this command reads"},
        {"check " + check + " --layout " + lamp + " -o " + folder + "/c --junit " + folder + "/./lamp.csv",
         "a file this command reads"},
        {"check " + check + " --layout " + lamp + " -o " + folder + "/c --junit " + folder + "/events-folder",
         "events-folder: cannot write the JUnit report there: it is a folder"},
        {"check " + check + " --layout " + lamp + " -o " + folder + "/c --junit /no/such/dir/r.xml",
         "no folder /no/such/dir"},
        {"check " + check + " --layout " + lamp + " -o " + folder + "/taken", "events.csv there: it is a folder"},
        {"fly " + scenario + " --layout " + lamp + " -o " + folder, "events.csv: a file this command reads"},
        {"fly --layout " + lamp + " -o " + folder + "/taken",
         "taken/events.csv: cannot write the flight's events.csv there: it is a folder"},
        {"render " + layout + " -o " + layout, "panel.png: a file this command reads"},
    };
    for (const Case& c : cases) {
        CliRun run = Panelhost(c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.args << "\n" << run.output;
    }
    // The cases share these inputs and run one after another, so comparing the contents once after
    // the loop covers them together. An input overwritten by one case would still be wrong here
    // unless a later case put back the same bytes.
    EXPECT_EQ(Contents(check), kFailingCheck);
    EXPECT_EQ(Contents(scenario), "time,oil_pressure\n0,21\n1,19\n");
    // rfind with start 0 can match only at position 0, so this tests that the text begins with the
    // phrase. The same idiom is used further down for the version line and for event names.
    EXPECT_EQ(Contents(layout).rfind("panel 100 100", 0), 0u);
    // These are the places where the cases above would have put a video or failure pictures, had
    // the command begun its work before looking at all its outputs.
    for (const char* nothing : {"/c/flight.webm", "/taken/flight.webm", "/flight.webm", "/c/failures"})
        EXPECT_FALSE(Exists(folder + nothing)) << nothing << ": written before the refusal";
    // compare writes its sides' flights into DIR/a and DIR/b.
    mkdir((folder + "/a").c_str(), 0755);
    // Side A's flight into this folder would write a/events.csv, which is exactly the scenario
    // given to the command. The collision is with a file in a subfolder that the user did not name
    // as an output.
    std::ofstream(folder + "/a/events.csv") << "time,oil_pressure\n0,21\n";
    CliRun compare = Panelhost("compare " + lamp + " " + lamp + " " + folder + "/a/events.csv -o " + folder);
    EXPECT_EQ(compare.status, 2) << compare.output;
    EXPECT_NE(compare.output.find("a/events.csv: a file this command reads"), std::string::npos) << compare.output;
    EXPECT_EQ(Contents(folder + "/a/events.csv"), "time,oil_pressure\n0,21\n");
}

TEST(Cli, HelpListsCommandsAndVariables) {
    CliRun run = Panelhost("--help");
    EXPECT_EQ(run.status, 0);
    // The phrases are samples from each part of the help: commands, a raw variable id, and
    // variable names. A renamed command or variable has to be changed here too.
    for (const char* text : {"info MODULE", "render", "fly", "airspeed", "0x3D", "oil_pressure", "index_speed"})
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
}

TEST(Cli, BadInputGivesAMessageAndFails) {
    const std::string module = TEST_GAUGE_PATH;
    const std::string bad_layout = Scratch("bad_layout.txt", "panel 10 10\ngauge a.gau here 0\n");
    const std::string bad_scenario = Scratch("bad_scenario.csv", "time,airspeed\n0,fast\n");
    const std::string text_file = Scratch("notes.gau", "just text");
    // The length is given because the text holds a NUL byte, at which a plain C string would end.
    // It counts 44 bytes for the heading line, 6 for "0,60,1", one NUL, the x and the newline: 53.
    // Changing the text means changing this number.
    const std::string nul_cell = Scratch("nul_cell.csv", std::string("time,oil_pressure,expect:lit:TVK_lamp.press\n0,60,1\0x\n", 53));
    struct Case {
        std::string args;
        std::string expected;
    };
    // The platform library is a real shared library without a gauge's exports, so it gets past the
    // file format test that stops notes.gau and fails on the export instead. The two cases reach
    // different stages of loading.
    const Case cases[] = {
        {"", "usage:"},
        {"launch", "unknown command 'launch'"},
        {"info", "info needs at least one MODULE"},
        {"info /no/such.gau", "no such file"},
        {"info " + text_file, "not a gauge module"},
        {"info " + std::string(PLATFORM_LIBRARY), "missing export Linkage"},
        {"info " + module + " --backend pe", "needs a PE32 module"},
        {"info " + module + " --backend x86", "backend 'x86' is not known"},
        {"info " + module + " --colour", "unknown option '--colour'"},
        {"render " + module, "render needs -o PNG"},
        {"render " + module + " -o", "option -o needs a value"},
        {"render " + module + " --set airspeed=fast -o x.png", "value 'fast' of airspeed is not a number"},
        {"render " + module + " --set speed=3 -o x.png", "unknown variable 'speed'"},
        {"render " + module + " --set airspeed -o x.png", "not an assignment"},
        {"render " + module + " --fail zero -o x.png", "failure key 'zero'"},
        {"render " + module + " --click 3 -o x.png", "must be written X:Y"},
        {"render " + bad_layout + " -o x.png", "bad_layout.txt:2: gauge position"},
        {"render " + module + " -o /no/such/dir/x.png", "cannot write PNG"},
        {"render a b -o x.png", "at most one LAYOUT or MODULE"},
        {"render --gauges /nowhere -o x.png", "/nowhere: no such file or folder"},
        {"check " + nul_cell, "nul_cell.csv:2: column 3 ('expect:lit:TVK_lamp.press'): the cell holds a NUL byte"},
        {"fly", "fly needs -o DIR"},
        {"fly " + bad_scenario + " -o " + std::string(SCRATCH_DIR) + "/f", "bad_scenario.csv:2: column 2 ('airspeed'): 'fast' is not a number"},
        {"fly /no/such.csv -o " + std::string(SCRATCH_DIR) + "/f", "/no/such.csv: no such file or folder"},
        {"fly --layout " + bad_layout + " -o " + std::string(SCRATCH_DIR) + "/f", "bad_layout.txt:2"},
        {"fly -o /no/such/dir/out --gauges /nowhere", "no such file"},
    };
    for (const Case& c : cases) {
        CliRun run = Panelhost(c.args);
        // Only a non-zero status is asked for here, together with the right message. The exact
        // status 2 for usage errors is the business of the next test.
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.args << "\n" << run.output;
    }
}

// Usage errors: exit status 2, the message on stderr alone, a suggestion
// where the mistyped word is close to a real one.
TEST(Cli, UsageErrorsGoToStderrWithStatusTwo) {
    const std::string module = TEST_GAUGE_PATH;
    // Despite its name this is the tail of a check command, appended after the file name. It
    // starts and ends with a space so that it can stand between other arguments.
    const std::string check = " --layout " + std::string(PRESS_LAMP_PATH) + " -o " + SCRATCH_DIR + "/refused ";
    const std::string misspelt =
        Scratch("misspelt.csv", "time,oil_pressure,oil_presure,expect:lit:TVK_lamp.press\n0,60,60,0\n");
    const std::string no_cell = Scratch("no_cell.csv", "time,oil_pressure,expect:lit:TVK_lamp.press\n0,60,\n");
    const std::string no_column = Scratch("no_column.csv", "time,oil_pressure\n0,60\n");
    // 4294967300 is 2^32 + 4, so a reader that kept only 32 bits would take it for #4 and judge
    // the wrong thing without a word. The expected message quotes the cell as written, which shows
    // that the number was refused and not wrapped.
    const std::string wrapped =
        Scratch("wrapped.csv", "time,airspeed,expect:angle:TVK_speed.dial#2\n0,100,#4294967300+60\n");
    struct Case {
        std::string args;
        std::string expected;
    };
    // The outputs such as x.png and "out" are relative paths outside the scratch folder. That is
    // acceptable only because each command here must be refused before it writes; a case that
    // succeeds belongs in another test with a scratch path.
    const Case cases[] = {
        {"", "Usage: panelhost"},
        {"rendr -o x.png", "did you mean 'render'?"},
        {"render " + module + " --sett airspeed=1 -o x.png", "did you mean '--set'?"},
        {"render " + module + " --port 8100 -o x.png", "unknown option '--port' for render"},
        {"render " + module + " --set airsped=250 -o x.png", "did you mean 'airspeed'?"},
        {"render " + module + " --set airspeed=2500 -o x.png", "airspeed 2500 kt is out of range (0 to 900)"},
        {"render " + module + " --set mach=-1 -o x.png", "mach -1 Mach number is out of range"},
        {"render " + module + " --fail 1 -o x.png", "no gauge on this panel reacts to failure key 1"},
        {"render " + module + " --click 5000:1 -o x.png", "lies outside the"},
        {"render " + module + " -o x.bmp", "the formats offered are .png, .jpg and .jpeg"},
        {"render " + module + " --backend natve -o x.png", "did you mean 'native'?"},
        {"serve --port 70000", "port"},
        {"compare " + module, "B is required"},
        {"compare /no/such.gau " + module, "A: '/no/such.gau' is not a module, a layout file or a folder"},
        {"compare " + module + " " + module + " --tolerance 256", "not in range 0 to 255"},
        {"compare " + module + " " + module + " --backend-b x86", "backend 'x86' is not known"},
        {"compare " + module + " /tmp", "B: /tmp/TVK_speed.dial.gau: no such module"},
        {"compare " + module + " " + module + " --backend-a pe", "cannot compare: A"},
        {"check " + misspelt + check, "misspelt.csv:1: column 3: 'oil_presure' is not a column the host knows (did "
                                      "you mean 'oil_pressure'?)"},
        {"check " + no_cell + check, "no_cell.csv: the expectation columns hold no cell"},
        {"check " + no_column + check, "no_column.csv: no expectation columns"},
        {"check " + wrapped + check, "wrapped.csv:2: column 3 ('expect:angle:TVK_speed.dial#2'): '#4294967300+60'"},
        {"--verison", "unknown option --verison (did you mean --version?)"},
        {"--bogus render", "unknown option --bogus"},
        {"render /no/such.gau -o x.png", "/no/such.gau: no such file or folder"},
        {"fly --layout /no/such.txt -o out", "/no/such.txt: no such file or folder"},
        {"fly /no/such.csv -o out", "/no/such.csv: no such file or folder"},
        {"check /no/such.csv", "/no/such.csv: no such file or folder"},
        {"info /no/such.gau", "/no/such.gau: no such file or folder"},
        {"fly " + no_column + " --map oil_pressure=oil_presure -o out", "did you mean 'oil_pressure'?"},
    };
    for (const Case& c : cases) {
        // The trailing # turns the " 2>&1" that Panelhost appends into a shell comment. Without it
        // that later redirection would win, stderr would come back through the pipe, and the test
        // that stdout stays empty would fail. The second run below, without the suffix, is the one
        // that reads the message.
        CliRun quiet = Panelhost(c.args + " 2>/dev/null #");
        EXPECT_EQ(quiet.status, 2) << c.args;
        EXPECT_EQ(quiet.output, "") << c.args << ": nothing on stdout";
        CliRun run = Panelhost(c.args);
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.args << "\n" << run.output;
    }
}

// A value comes in by --set, a scenario, a check file or an X-Plane log: each
// takes the same names, units and ranges and refuses the rest with the same
// words, a file's naming its row and column; a raw id no loaded module uses
// is refused with the ids that are used.
TEST(Cli, ValuesKeepOneRuleWhicheverWayTheyComeIn) {
    const std::string module = DIAL_PATH;
    const std::string out = " -o " + std::string(SCRATCH_DIR) + "/values --layout " + module;
    const std::string check = " --layout " + std::string(PRESS_LAMP_PATH) + " -o " + SCRATCH_DIR + "/values ";
    const std::string speed = Scratch("speed.csv", "time,airspeed\n0,100\n1,99999\n");
    // The unit stands in the heading, "oil_pressure (psi)". The message must quote the heading as
    // written when it names the column, but use the bare variable name when it states the value
    // and range.
    const std::string pressure = Scratch("pressure.csv", "time,oil_pressure (psi),expect:lit:TVK_lamp.press\n0,300,0\n");
    const std::string raw_speed = Scratch("raw_speed.csv", "time,0x3D\n0,99999\n");
    const std::string unused = Scratch("unused.csv", "time,0x999\n0,5\n");
    const std::string unused_check = Scratch("unused_check.csv", "time,0x999,expect:lit:TVK_lamp.press\n0,5,0\n");
    const std::string xplane =
        Scratch("xplane.txt", "   _totl,_time|   _Vind,_kias|\n   1.00000|   100.000|\n   2.00000|   99999.0|\n");
    struct Case {
        std::string args;
        std::string expected;
    };
    // One string serves the --set, scenario and log cases, so the three routes must give the same
    // words. A change of wording in only one of them fails its case.
    const std::string too_fast = "airspeed 99999 kt is out of range (0 to 900)";
    // The text stops where the list of used ids begins, because that list depends on the module:
    // the dial uses 0x1 and 0x3D, the pressure lamp 0x1, 0x8D and 0x94. Each case adds its own
    // list.
    const std::string not_used = "variable 0x999 is not used by any loaded module (used: ";
    const Case cases[] = {
        {"render " + module + " --set airspeed=99999 -o x.png", too_fast},
        {"fly " + speed + out, "speed.csv:3: column 2 ('airspeed'): " + too_fast},
        {"fly " + xplane + out, "xplane.txt:3: column 2 ('_Vind,_kias'): " + too_fast},
        {"check " + pressure + check,
         "pressure.csv:2: column 2 ('oil_pressure (psi)'): oil_pressure 300 psi is out of range (0 to 220)"},
        {"fly " + raw_speed + out, "raw_speed.csv:2: column 2 ('0x3D'): 0x3D 99999 raw is out of range (0 to 900"},
        {"render " + module + " --set 0x999=5 -o x.png", "--set 0x999=5: " + not_used + "0x1 power, 0x3D airspeed"},
        {"fly " + unused + out, "unused.csv:1: column 2 ('0x999'): " + not_used + "0x1 power, 0x3D airspeed"},
        {"check " + unused_check + check, "unused_check.csv:1: column 2 ('0x999'): " + not_used + "0x1 power, 0x8D, 0x94 oil_pressure)"},
    };
    for (const Case& c : cases) {
        CliRun run = Panelhost(c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.args << "\n" << run.output;
    }
}

// check --quiet, as fly's: no progress bar, the verdict as ever.
TEST(Cli, CheckTakesQuiet) {
    // The same raw value as in kFailingCheck, 16384 for 0x94, but here the lamp is expected dark,
    // so the single expectation passes and the status is 0.
    const std::string checks = Scratch("quiet_check.csv", "time,0x94,expect:lit:TVK_lamp.press\n0,16384,0\n");
    CliRun run = Panelhost("check " + checks + " --quiet --layout " + PRESS_LAMP_PATH + " -o " + SCRATCH_DIR +
                           "/quiet_check");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("1 expectations, 1 passed, 0 failed"), std::string::npos) << run.output;
}

// Wherever the time column stands, every expectation is judged: one that
// reads the panel wrong fails the check.
TEST(Cli, CheckJudgesEveryExpectationWhereverTheTimeStands) {
    const std::string layout = " --layout " + std::string(PRESS_LAMP_PATH) + " -o " + SCRATCH_DIR + "/time-column";
    const std::string wrong = Scratch("time_second_wrong.csv",
                                      "oil_pressure,time,expect:lit:TVK_lamp.press\n60,0,1\n10,1,0\n");
    // The same readings with the right expectations, written as a spreadsheet might save them: a
    // UTF-8 byte order mark, a quoted heading and CR LF line ends. If the mark or the CR stayed
    // attached to a cell, the first heading or the last value would not be recognised.
    const std::string right = Scratch("time_second_right.csv",
                                      "\xEF\xBB\xBFoil_pressure,\"time\",expect:lit:TVK_lamp.press\r\n60,0,0\r\n10,1,1\r\n");
    CliRun run = Panelhost("check " + wrong + layout);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("FAIL  t=1.00 s  line 3  expect:lit:TVK_lamp.press  expected dark, seen lit"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("time_second_wrong.csv: 2 expectations, 0 passed, 2 failed"), std::string::npos)
        << run.output;
    run = Panelhost("check " + right + layout);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("time_second_right.csv: 2 expectations, 2 passed, 0 failed"), std::string::npos)
        << run.output;
}

TEST(Cli, EachCommandHasHelpWithAnExampleAndTheVersionIsShown) {
    for (const char* command : {"info", "render", "fly", "check", "compare", "serve", "hosts"}) {
        CliRun run = Panelhost(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.output.find("panelhost " + std::string(command)), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("example"), std::string::npos) << run.output;
    }
    CliRun help = Panelhost("render --help");
    // The help for render must describe what a failure key does on a particular gauge, so this
    // line depends on the gauge's own description as well as on the help text.
    EXPECT_NE(help.output.find("key 6  TVK_speed.dial: airspeed pointer and Mach card hold"), std::string::npos);
    CliRun version = Panelhost("--version");
    EXPECT_EQ(version.status, 0);
    // Only the start is compared, so a later minor version passes, while a new major version needs
    // this line changed.
    EXPECT_EQ(version.output.rfind("panelhost 1.", 0), 0u) << version.output;
}

// The list of host choices in text and JSON says the same: every choice
// --host takes, its values with the default first and marked, and the
// values it lists are the ones --host takes.
TEST(Cli, HostsListsEveryChoiceWithItsValuesAndDefault) {
    // Needed although the first commands only print: the render inside the loop writes hosts.png
    // into this folder, and no Scratch call in this test makes it.
    mkdir(SCRATCH_DIR, 0755);
    CliRun json_run = Panelhost("hosts --json 2>/dev/null");
    ASSERT_EQ(json_run.status, 0) << json_run.output;
    const nlohmann::json hosts = nlohmann::json::parse(json_run.output);
    CliRun text = Panelhost("hosts");
    ASSERT_EQ(text.status, 0) << text.output;
    // A choice added to or removed from the host list must be counted here. The look at entry 6
    // near the end depends on the order of the list as well.
    ASSERT_EQ(hosts["choices"].size(), 9u);
    for (const nlohmann::json& choice : hosts["choices"]) {
        const std::string name = choice["name"];
        SCOPED_TRACE(name);
        // The leading newline ties the name to the start of a line, so a mention in running text
        // does not count. Only the first 20 characters of the description are compared, so the
        // text form may differ from the JSON after that.
        EXPECT_NE(text.output.find("\n" + name + ": " + choice["what"].get<std::string>().substr(0, 20)),
                  std::string::npos)
            << text.output;
        ASSERT_GE(choice["values"].size(), 2u);
        EXPECT_EQ(choice["values"][0]["value"], choice["default"]);
        for (const nlohmann::json& value : choice["values"]) {
            const std::string word = value["value"];
            // The mark must be true for the default word and false for the others, so two marked
            // values, or none, fail here.
            EXPECT_EQ(value["default"].get<bool>(), word == choice["default"]);
            // The default is marked with an asterisk, the others are indented by the same four
            // characters. The space after the word keeps a value from matching a longer one that
            // begins with it.
            const std::string marked = std::string(value["default"].get<bool>() ? "  * " : "    ") + word + " ";
            EXPECT_NE(text.output.find("\n" + marked), std::string::npos) << marked;
        }
        // The last value, taken by a command: a usage error would say so.
        const std::string last = choice["values"].back()["value"];
        CliRun taken = Panelhost("render " + std::string(TEST_GAUGE_PATH) + " --host " + name + "=" + last +
                                 " -o " + std::string(SCRATCH_DIR) + "/hosts.png");
        EXPECT_EQ(taken.status, 0) << taken.output;
    }
    EXPECT_EQ(hosts["choices"][6]["range"]["max"], 200);
    CliRun extra = Panelhost("hosts window");
    EXPECT_EQ(extra.status, 2) << extra.output;
}

TEST(Cli, RenderWritesJpegForAJpgName) {
    std::string out = std::string(SCRATCH_DIR) + "/frame.jpg";
    mkdir(SCRATCH_DIR, 0755);
    // A picture left by an earlier run would satisfy the test even if this one wrote nothing.
    std::remove(out.c_str());
    CliRun run = Panelhost("render " + std::string(TEST_GAUGE_PATH) + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream jpeg(out, std::ios::binary);
    // Zeros to start with, so a file that is absent or too short fails the comparison. FF D8 FF
    // are the bytes a JPEG file begins with; they show that the .jpg name chose the format and did
    // not just rename a PNG.
    unsigned char magic[3] = {};
    jpeg.read(reinterpret_cast<char*>(magic), 3);
    EXPECT_EQ(magic[0], 0xFF);
    EXPECT_EQ(magic[1], 0xD8);
    EXPECT_EQ(magic[2], 0xFF);
}

TEST(Cli, InfoDescribesSeveralModulesAsJson) {
    // The dial is named first and the lamp second, and the entries of "modules" are read below in
    // that order.
    CliRun run = Panelhost("info --json " + std::string(DIAL_PATH) + " " + std::string(PRESS_LAMP_PATH) + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.output;
    nlohmann::json info = nlohmann::json::parse(run.output);
    ASSERT_EQ(info["modules"].size(), 2u);
    const nlohmann::json& dial = info["modules"][0];
    EXPECT_EQ(dial["name"], "TVK_speed.dial");
    EXPECT_EQ(dial["size"]["width"], 293);
    // The loop searches the elements and their failures instead of using fixed positions, so
    // elements can be reordered without breaking the test. What must hold is that some element
    // driven by mach has the effect "hold" on key 6.
    bool mach_holds_on_key_6 = false;
    for (const nlohmann::json& e : dial["elements"])
        if (e.contains("variable") && e["variable"]["name"] == "mach")
            for (const nlohmann::json& f : e["failures"])
                mach_holds_on_key_6 |= f["key"] == 6 && f["does"] == "hold";
    EXPECT_TRUE(mach_holds_on_key_6);
    EXPECT_EQ(dial["mouse"]["areas"].size(), 2u);
    EXPECT_EQ(dial["mouse"]["areas"][1]["event"], 0x10168);
    const nlohmann::json& lamp = info["modules"][1];
    EXPECT_EQ(lamp["version"]["ProductName"], "oil pressure warning lamp");
    ASSERT_EQ(lamp["sounds"].size(), 1u);
    EXPECT_EQ(lamp["sounds"][0]["name"], "STOP");
    EXPECT_GT(lamp["sounds"][0]["seconds"].get<double>(), 0.1);
}

TEST(Cli, RenderWritesThePicture) {
    std::string out = std::string(SCRATCH_DIR) + "/frame.png";
    mkdir(SCRATCH_DIR, 0755);
    std::remove(out.c_str());
    CliRun run = Panelhost("render " + std::string(TEST_GAUGE_PATH) + " --set airspeed=250 -o " + out);
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream png(out, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    // A PNG file begins with a byte above the ASCII range followed by the letters PNG, so the
    // comparison skips the first byte.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST(Cli, RenderPlacesGaugesByLayoutFile) {
    std::string layout = Scratch("one.layout", "# one gauge\npanel 40 30 #204060\ngauge " + std::string(TEST_GAUGE_PATH) +
                                                   " 10 5\n");
    std::string out = std::string(SCRATCH_DIR) + "/layout.png";
    CliRun run = Panelhost("render " + layout + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    cairo_surface_t* png = cairo_image_surface_create_from_png(out.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 40);
    EXPECT_EQ(cairo_image_surface_get_height(png), 30);
    const uint32_t* first = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png));
    // The gauge is placed at 10, 5, so the pixel at 0, 0 shows the panel's own colour, #204060.
    // Cairo keeps such pixels as 32-bit words in native byte order; the mask drops the top byte,
    // which is alpha or unused.
    EXPECT_EQ(first[0] & 0xFFFFFF, 0x204060u) << "the backdrop where no gauge lies";
    cairo_surface_destroy(png);
}

TEST(Cli, FlyCreatesTheOutputFolderAndItsParents) {
    std::string layout = Scratch("fly.layout", "panel 8 6\ngauge " + std::string(TEST_GAUGE_PATH) + " 2 2\n");
    // The failure column is empty at 0 s and 1 at 0.5 s. The empty cell must be accepted as no
    // change, and the event expected below is then raised at 0.50 for key 3, the number in the
    // heading.
    std::string scenario = Scratch("fly.csv", "time,airspeed,failure:3\n0,100,\n0.5,200,1\n");
    std::string out = std::string(SCRATCH_DIR) + "/flights/nested";
    // The parent folder is removed too, so the command has to create both "flights" and "nested";
    // a plain mkdir of the last level would fail.
    std::system(("rm -rf " + std::string(SCRATCH_DIR) + "/flights").c_str());
    CliRun run = Panelhost("fly " + scenario + " --layout " + layout + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* file : {"contact-sheet.png", "flight.webm", "flight.webp", "timeline.png", "timeline.svg",
                             "events.csv", "last-frame.png"})
        EXPECT_TRUE(std::ifstream(out + "/" + file).good()) << file;
    // The test gauge makes no sound: no sound file of silence, and the summary says why.
    EXPECT_FALSE(std::ifstream(out + "/warning-sound.flac").good());
    EXPECT_NE(run.output.find("nothing sounded"), std::string::npos) << run.output;
    std::ifstream events(out + "/events.csv");
    std::string text((std::istreambuf_iterator<char>(events)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("0.50,panel,failure_raised,key 3"), std::string::npos) << text;

    // The same flight again into a folder that now holds its outputs, so a second run must be free
    // to replace what the first one wrote.
    CliRun json = Panelhost("fly --json --quiet " + scenario + " --layout " + layout + " -o " + out + " 2>/dev/null");
    ASSERT_EQ(json.status, 0) << json.output;
    nlohmann::json summary = nlohmann::json::parse(json.output);
    EXPECT_EQ(summary["outputs"]["events"], out + "/events.csv");
    EXPECT_DOUBLE_EQ(summary["duration"].get<double>(), 0.5);
    EXPECT_FALSE(summary["events"].empty());

    // What the gauge cost per update: natively a timing, and said to be one.
    EXPECT_NE(run.output.find("per update, in ns (timing, varies from run to run):"), std::string::npos) << run.output;
    const nlohmann::json& cost = summary["cost"];
    EXPECT_EQ(cost["unit"], "ns (timing, varies from run to run)");
    ASSERT_EQ(cost["gauges"].size(), 1u);
    const nlohmann::json& gauge = cost["gauges"][0];
    // 0.5 s at 20 steps a second is 10 intervals, and the step at time 0 makes 11. A change of
    // step rate or of the scenario's length changes this number.
    EXPECT_EQ(gauge["updates"], 11) << "every step of 0.5 s at 20 a second";
    EXPECT_LE(gauge["min"].get<uint64_t>(), gauge["median"].get<uint64_t>());
    EXPECT_LE(gauge["median"].get<uint64_t>(), gauge["max"].get<uint64_t>());
    EXPECT_EQ(gauge["routines"][0]["routine"], "GaugeUpdate");
}

// "Lit" belongs to lamps, known by their records (icons and no needle): a
// check that asks it of the dial, whose OFF flag is an icon, is refused.
TEST(Cli, CheckAsksLitOnlyOfALamp) {
    const std::string checks = Scratch("lit_dial.csv", "time,power,expect:lit:TVK_speed.dial\n0,1,1\n");
    CliRun run = Panelhost("check " + checks + " --layout " + std::string(DIAL_PATH) + " -o " +
                           std::string(SCRATCH_DIR) + "/lit_dial");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("TVK_speed.dial is no lamp"), std::string::npos) << run.output;
}

// Instructions are counted on the emulated CPU only: a native module's cost
// bound is refused, not judged on a timing.
TEST(Cli, CheckRefusesACostBoundOnANativeModule) {
    const std::string checks = Scratch("cost_native.csv", "time,oil_pressure,expect:cost:TVK_lamp.press\n0,30,<=500\n");
    CliRun run = Panelhost("check " + checks + " --layout " + std::string(PRESS_LAMP_PATH) + " -o " +
                           std::string(SCRATCH_DIR) + "/cost_native");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("costs in instructions are counted only on the emulated CPU"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("run with --backend pe"), std::string::npos) << run.output;
}

// The events file names each sound by the gauge that owns its buffer, and
// numbers the buffer among that gauge's own.
TEST(Cli, FlightEventsNameTheGaugeASoundComesFrom) {
    // The pressure drops from 30 to 10 in the first half second and stays there for one more, so
    // the lamp has time to light and its sound to start before the flight ends.
    const std::string scenario = Scratch("low_oil.csv", "time,oil_pressure\n0,30\n0.5,10\n1.5,10\n");
    const std::string out = std::string(SCRATCH_DIR) + "/low_oil";
    CliRun run = Panelhost("fly " + scenario + " --layout " + std::string(PRESS_LAMP_PATH) + " --quiet -o " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream events(out + "/events.csv");
    std::string text((std::istreambuf_iterator<char>(events)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(",TVK_lamp.press,lamp_lit,\n"), std::string::npos) << text;
    // The detail holds a comma, so the CSV writer must put it in quotes; the lamp_lit line above
    // has no detail and ends in an empty cell. Volume 0 is full volume in DirectSound.
    EXPECT_NE(text.find(",TVK_lamp.press,sound_started,\"buffer 1 at byte 0, volume 0\"\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(",sound,"), std::string::npos) << "no sound without its gauge: " << text;
}

// The example X-Plane log, a take-off with the flap handle down past
// 150 kt, flown on the built-in panel: the flap overspeed lamp lights on the
// way and goes dark when the flaps come up; the note on how the log is read
// goes to stderr once, so the JSON on stdout stays whole.
TEST(Cli, FlyReadsXPlaneDataOutput) {
    const std::string out = std::string(SCRATCH_DIR) + "/xplane";
    // Creating the file first makes sure the scratch folder exists, since the shell cannot open
    // the redirection otherwise. Keeping stderr apart is what lets the output below be parsed as
    // JSON while the notes are read from here.
    const std::string err = Scratch("xplane.stderr", "");
    CliRun run =
        Panelhost("fly --json --quiet --fps 1 " + std::string(XPLANE_EXAMPLE) + " --gauges " + GAUGE_DIR + " -o " + out, err);
    ASSERT_EQ(run.status, 0) << run.output;
    const nlohmann::json summary = nlohmann::json::parse(run.output);
    EXPECT_DOUBLE_EQ(summary["duration"].get<double>(), 45);
    // Times summed from steps print as written (33.3, never 33.300000000000004).
    EXPECT_FALSE(std::regex_search(run.output, std::regex("\\.[0-9]{7,}"))) << run.output;
    std::vector<std::pair<double, std::string>> overspeed;
    for (const nlohmann::json& e : summary["events"])
        if (e["source"] == "TVK_lamp.overspd" && e["what"].get<std::string>().rfind("lamp_", 0) == 0)
            overspeed.push_back({e["time"].get<double>(), e["what"]});
    // Three lamp events are expected, but only the last two are looked at: lit, then dark. The
    // count matters because a lamp that flickered around the limit would add entries and shift the
    // ones compared.
    ASSERT_EQ(overspeed.size(), 3u) << summary["events"];
    EXPECT_EQ(overspeed[1].second, "lamp_lit");
    // The flight is run with --fps 1, yet the time is expected to within about a twentieth of a
    // second. Events therefore have to come from steps finer than the video's frames.
    EXPECT_NEAR(overspeed[1].first, 27.3, 0.051) << "150 kt passed with the flap handle at 0.75";
    EXPECT_EQ(overspeed[2].second, "lamp_dark");
    EXPECT_NEAR(overspeed[2].first, 33.3, 0.051) << "flap handle up";

    std::ifstream stderr_file(err);
    const std::string notes((std::istreambuf_iterator<char>(stderr_file)), std::istreambuf_iterator<char>());
    const std::string note = "reading X-Plane data output: _totl,_time as time (from the log's first row), "
                             "_Vind,_kias as airspeed, _Mach,ratio as mach, _flap,handl as flaps (ratio x 16383)";
    ASSERT_NE(notes.find(note), std::string::npos) << notes;
    // The first and the last occurrence are the same position only when the text appears once.
    EXPECT_EQ(notes.find(note), notes.rfind(note)) << "once";
    EXPECT_NE(notes.find("skipped 20 X-Plane columns"), std::string::npos) << notes;
}

// The comparison as JSON: the good pressure lamp against one whose threshold
// sits at 20.5 psi, while the oil pressure falls through 20 psi: the broken
// lamp lights first, so frame, event and sound all part there; and the lamp
// against itself is equal.
TEST(Cli, CompareSaysAsJsonWhereTwoLampsPart) {
    const std::string falling = Scratch("falling_pressure.csv", "time,oil_pressure\n0,21\n2,19\n3,19\n");
    const std::string out = std::string(SCRATCH_DIR) + "/compare";
    const std::string good = PRESS_LAMP_PATH, shifted = SHIFTED_PRESS_LAMP_PATH;
    CliRun run = Panelhost("compare " + good + " " + shifted + " " + falling + " --json -o " + out + " 2>/dev/null");
    ASSERT_EQ(run.status, 1) << run.output;
    const nlohmann::json r = nlohmann::json::parse(run.output);
    EXPECT_FALSE(r["equal"]);
    // The last row is at 3 s: 60 intervals at 20 steps a second, plus the step at time 0, make 61.
    EXPECT_EQ(r["steps"], 61);
    // 20.5 psi is reached at 0.5 s, 20 psi at 1 s.
    const nlohmann::json& first = r["frames"]["first_difference"];
    EXPECT_NEAR(first["time"].get<double>(), 0.5, 0.051) << first;
    EXPECT_EQ(first["gauge"], "TVK_lamp.press");
    EXPECT_GT(first["difference"].get<int>(), 100);
    // The lamps disagree from 0.5 s to 1 s, which is about 10 steps of 0.05 s. Asking for 9 leaves
    // room for one step at the edge, where rounding decides on which side the threshold falls.
    EXPECT_GE(r["frames"]["differing_steps"].get<int>(), 9);
    const nlohmann::json& lit = r["events"]["differences"][0];
    // Null on side A means that only B has this event at that moment: the shifted lamp is already
    // lit while the good one is still dark.
    EXPECT_TRUE(lit["a"].is_null()) << lit;
    EXPECT_EQ(lit["b"]["what"], "lamp_lit");
    // Exact equality is intended: the frame and the event come from the same step, so they carry
    // the same time. The sound's first difference is allowed a millisecond, since it need not fall
    // exactly on a step.
    EXPECT_DOUBLE_EQ(lit["time"].get<double>(), first["time"].get<double>());
    EXPECT_NEAR(r["sound"]["first_difference"]["time"].get<double>(), first["time"].get<double>(), 0.001);
    EXPECT_EQ(r["outputs"]["sheet"], out + "/compare-sheet.png");
    std::ifstream sheet(out + "/compare-sheet.png");
    EXPECT_TRUE(sheet.good());

    // The same lamp on both sides must give status 0 and null differences, which also shows that
    // two runs of one module repeat exactly. The output folder still holds the first comparison's
    // files.
    CliRun same = Panelhost("compare " + good + " " + good + " " + falling + " --json -o " + out + " 2>/dev/null");
    ASSERT_EQ(same.status, 0) << same.output;
    const nlohmann::json s = nlohmann::json::parse(same.output);
    EXPECT_TRUE(s["equal"]);
    EXPECT_TRUE(s["frames"]["first_difference"].is_null());
    EXPECT_TRUE(s["events"]["differences"].empty());
    EXPECT_TRUE(s["sound"]["first_difference"].is_null());
}

// panelhost started in a child of its own, for a test that signals it or
// limits it; its stdout and stderr go to `log`. `prepare` runs in the child
// just before panelhost replaces it.
pid_t StartPanelhost(const std::vector<std::string>& args, const std::string& log,
                     const std::function<void()>& prepare = nullptr) {
    const pid_t child = fork();
    // The parent returns here, also when fork failed, in which case the value is -1. Callers must
    // check that it is above 0 before they signal it, because kill with -1 addresses every process
    // the user may signal.
    if (child != 0) return child;
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    // Both streams share one open file, so their lines do not overwrite each other. The child
    // leaves by _exit because exit would run the test program's exit handlers and flush buffers
    // copied from the parent.
    if (!out || dup2(fileno(out), STDERR_FILENO) < 0) _exit(127);
    // Runs after the log is open and before execv. Resource limits and ignored signals survive
    // execv, so what is set here holds in panelhost; a signal handler would not, since it is reset
    // to the default.
    if (prepare) prepare();
    std::vector<char*> argv = {const_cast<char*>(PANELHOST)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // execv reads the list up to a null pointer. The other entries point into `args` and
    // PANELHOST, which stay alive until the program is replaced.
    argv.push_back(nullptr);
    execv(PANELHOST, argv.data());
    _exit(127);
}

// Its exit status; -1 when a signal ended it or it ran past `seconds` (then killed).
int WaitForExit(pid_t child, double seconds) {
    // A steady clock, so that a change of the system time can neither cut the wait short nor
    // stretch it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child still runs and its id once it has ended, so
    // the loop polls about every 20 ms.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            // The second, blocking wait collects the killed child; without it a zombie would
            // remain until the test program ends.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tells only that the path exists, not that the file is complete. That is enough to know that a
// flight has begun its outputs.
bool WaitForFile(const std::string& path, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!std::filesystem::exists(path))
        if (std::chrono::steady_clock::now() > until) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

// Ten minutes of a pressure lamp that lights (and warns) at once and a dial
// that keeps moving: long enough that only a signal or a failure ends it early.
// As a check file, it expects the lamp lit.
std::string LongFlight(bool as_check = false) {
    // The rows agree with the lamp: dark at 60 psi, lit at 10 psi from 0.5 s on. A check left to
    // run would therefore pass, so a status other than 0 comes from the signal and not from a
    // failed expectation.
    if (as_check)
        return Scratch("long_check.csv", "time,airspeed,oil_pressure,expect:lit:TVK_lamp.press\n"
                                         "0,100,60,0\n0.5,120,10,1\n600,450,10,1\n");
    return Scratch("long_flight.csv", "time,airspeed,oil_pressure\n0,100,60\n0.5,120,10\n600,450,10\n");
}

// SIGINT or SIGTERM while a command flies: it stops, says so, and every
// file it leaves is whole (the video has its length, the sound decodes);
// the exit status is the shell's for that signal.
TEST(Cli, AFlightStoppedBySignalFinishesItsFiles) {
    struct Case {
        const char* command;
        int signal;
        // 128 plus the signal's number: SIGINT is 2, giving 130, and SIGTERM is 15, giving 143.
        // The program must exit with this value itself; if the signal killed it, WaitForExit would
        // return -1.
        int status;
        const char* sound;  // the first output to appear, under the output folder
        const char* said;
    };
    const Case cases[] = {
        {"fly", SIGINT, 130, "warning-sound.flac", "stopped by SIGINT at t="},
        {"fly", SIGTERM, 143, "warning-sound.flac", "stopped by SIGTERM at t="},
        {"check", SIGINT, 130, "warning-sound.flac", "no verdict"},
        {"compare", SIGINT, 130, "a/warning-sound.flac", "comparison stopped, nothing judged"},
    };
    for (const Case& c : cases) {
        const std::string scenario = LongFlight(std::string(c.command) == "check");
        // The signal's number is part of the name because fly appears twice; with the command
        // alone both cases would use one folder and one log.
        const std::string name = std::string(c.command) + "-" + std::to_string(c.signal);
        const std::string out = std::string(SCRATCH_DIR) + "/stopped-" + name;
        // An old sound file would make WaitForFile return at once, and the signal might then
        // arrive before the flight had started.
        std::filesystem::remove_all(out);
        std::vector<std::string> args = {c.command};
        // compare takes its two sides before the scenario, so they have to be inserted ahead of
        // the arguments that follow.
        if (std::string(c.command) == "compare") args.insert(args.end(), {"builtin", "builtin"});
        args.insert(args.end(), {scenario, "-o", out});
        if (std::string(c.command) == "check") args.insert(args.end(), {"--layout", PRESS_LAMP_PATH});
        const std::string log = std::string(SCRATCH_DIR) + "/stopped-" + name + ".log";
        const pid_t child = StartPanelhost(args, log);
        ASSERT_GT(child, 0);
        const bool appeared = WaitForFile(out + "/" + c.sound, 60);
        // Sent even when the file did not appear, so that the child is not left flying for ten
        // minutes. For the same reason the next line is an EXPECT: an ASSERT would leave the test
        // before WaitForExit collects the child.
        kill(child, c.signal);
        EXPECT_TRUE(appeared) << name;
        EXPECT_EQ(WaitForExit(child, 60), c.status) << name << ": " << Contents(log);
        EXPECT_NE(Contents(log).find(c.said), std::string::npos) << name << ": " << Contents(log);
        const DecodedSound sound = DecodeSound(out + "/" + c.sound);
        EXPECT_TRUE(sound.ok && !sound.samples.empty()) << name;
        if (std::string(c.command) == "fly") {
            EXPECT_GT(MediaDuration(out + "/flight.webm"), 0) << name;
        }
    }
}

// A file that cannot grow (the disk full, or here a size limit: EFBIG) stops
// the flight with the reason, and leaves each output whole or removed.
TEST(Cli, AFlightThatCannotWriteSaysWhyAndLeavesNoBrokenFile) {
    const std::string out = std::string(SCRATCH_DIR) + "/cannot-write";
    std::filesystem::remove_all(out);
    const std::string log = std::string(SCRATCH_DIR) + "/cannot-write.log";
    const pid_t child = StartPanelhost({"fly", LongFlight(), "-o", out, "--quiet"}, log, [] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the program
        // 150 KiB for each file, not for all of them together, as both soft and hard limit so that
        // the program cannot raise it again without privilege. The log is written by the same
        // process and falls under the limit too, which --quiet helps to keep small.
        const rlimit limit = {150 * 1024, 150 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_GT(child, 0);
    const int status = WaitForExit(child, 120);
    const std::string said = Contents(log);
    // Status 1, not 2: the input was acceptable and the flight began, then failed. The message
    // must give both the system's reason and the time reached.
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
    EXPECT_NE(said.find("the flight stopped at t="), std::string::npos) << said;
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        const std::string path = entry.path().string(), kind = entry.path().extension().string();
        ++left;
        // Whole means something different for each kind: a video must have a duration, a sound
        // must decode and a picture must load. Files of other kinds are only counted.
        if (kind == ".webm") {
            EXPECT_GT(MediaDuration(path), 0) << path;
        } else if (kind == ".flac") {
            EXPECT_TRUE(DecodeSound(path).ok) << path;
        } else if (kind == ".png") {
            cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
            EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << path;
            cairo_surface_destroy(png);
        }
    }
    // Without this an empty folder would pass, since the loop would have nothing to examine.
    EXPECT_GT(left, 0) << "what could be finished is kept";
}

// compare finds what would stop it before anything flies: a B that cannot
// be loaded (A's outputs are never written), a TMPDIR it cannot write in.
TEST(Cli, CompareRefusesBeforeAnythingFlies) {
    const std::string not_a_module = PLATFORM_LIBRARY;  // an ELF file without the gauge's exports
    struct Case {
        std::string environment, b, said;
    };
    const Case cases[] = {
        {"", not_a_module, "cannot compare: B (" + not_a_module + "): "},
        {"", not_a_module, "missing export Linkage"},
        {"TMPDIR=" + std::string(SCRATCH_DIR) + "/no/such/folder ", "builtin",
         "cannot make a temporary folder in " + std::string(SCRATCH_DIR) + "/no/such/folder"},
    };
    for (const Case& c : cases) {
        const std::string out = std::string(SCRATCH_DIR) + "/refused-compare";
        // The last expectation looks for the subfolder "a", so one left by an earlier case or run
        // would be mistaken for a flight of this one.
        std::filesystem::remove_all(out);
        // The command is put together here because an environment assignment has to stand before
        // the program's name, and Panelhost puts the program first. The assignment applies to this
        // command alone, so the other cases keep the usual TMPDIR.
        const std::string command = c.environment + PANELHOST + " compare builtin " + c.b + " " + LongFlight() +
                                    " --quiet -o " + out + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string said;
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) said.append(buffer, n);
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(out + "/a")) << "A flew before the comparison was refused: " << said;
    }
}

}  // namespace
