// The command line: help, and a clear message with a non-zero exit for every
// kind of bad input to each command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cairo.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the panelhost program through the shell, once or more per test, and judges it from outside
// by its exit status, its printed text and the files it leaves. Panelhost builds the command line
// and collects the output into a CliRun; Scratch writes the layouts and scenarios that a command
// reads. The tests share one scratch folder that outlives a run, so those that look for a fresh
// picture or folder delete the old one first. Across the commands, status 0 means success, 1 a
// failed check or a difference found, and 2 a usage error.
struct CliRun {
    int status;
    std::string output;  // stdout and stderr together
};

// stderr goes with stdout, or to the file `stderr_path` names.
CliRun Panelhost(const std::string& args, const std::string& stderr_path = "") {
    // The arguments reach the shell as they stand, unquoted: a path with a space would split in
    // two, and shell syntax inside args takes effect.
    std::string command = std::string(PANELHOST) + " " + args + (stderr_path.empty() ? " 2>&1" : " 2>" + stderr_path);
    FILE* pipe = popen(command.c_str(), "r");
    // If the pipe cannot be opened, the caller gets status -1, which the program itself can never
    // return, and no output.
    CliRun run{-1, ""};
    if (!pipe) return run;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    // pclose waits for the command and returns a wait status, not an exit code. WEXITSTATUS has a
    // meaning only after a normal exit; any other end is reported as -1.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Scratch(const std::string& name, const std::string& text) {
    // The result is ignored because the folder usually exists already. Only the last level is
    // created, so the parent of SCRATCH_DIR must be there.
    mkdir(SCRATCH_DIR, 0755);
    std::string path = std::string(SCRATCH_DIR) + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before any command reads it. An older file of the same name is overwritten.
    std::ofstream(path) << text;
    return path;
}

TEST(Cli, HelpListsCommandsAndVariables) {
    CliRun run = Panelhost("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* text : {"info MODULE", "render", "fly", "airspeed", "0x3D", "oil_pressure", "index_speed"})
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
}

TEST(Cli, BadInputGivesAMessageAndFails) {
    const std::string module = TEST_GAUGE_PATH;
    // The fault sits on the second line, where the word here stands in place of a number, so the
    // message must name bad_layout.txt:2.
    const std::string bad_layout = Scratch("bad_layout.txt", "panel 10 10\ngauge a.gau here 0\n");
    const std::string bad_scenario = Scratch("bad_scenario.csv", "time,airspeed\n0,fast\n");
    const std::string text_file = Scratch("notes.gau", "just text");
    struct Case {
        std::string args;
        std::string expected;
    };
    // Each expected text is only a fragment, matched with regard to case, so the rest of a message
    // may change freely. Several cases name the offending word or file, to show that the message
    // points at the actual mistake.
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
        {"render --gauges /nowhere -o x.png", "/nowhere/TVK_speed.dial.gau: no such file"},
        {"fly", "fly needs -o DIR"},
        {"fly " + bad_scenario + " -o " + std::string(SCRATCH_DIR) + "/f", "bad_scenario.csv:2: column 2 ('airspeed'): 'fast' is not a number"},
        {"fly /no/such.csv -o " + std::string(SCRATCH_DIR) + "/f", "cannot open the scenario file"},
        {"fly --layout " + bad_layout + " -o " + std::string(SCRATCH_DIR) + "/f", "bad_layout.txt:2"},
        {"fly -o /no/such/dir/out --gauges /nowhere", "no such file"},
    };
    for (const Case& c : cases) {
        CliRun run = Panelhost(c.args);
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.args << "\n" << run.output;
    }
}

// Usage errors: exit status 2, the message on stderr alone, a suggestion
// where the mistyped word is close to a real one.
TEST(Cli, UsageErrorsGoToStderrWithStatusTwo) {
    const std::string module = TEST_GAUGE_PATH;
    // The common tail of the check cases: a valid layout and output folder, so that the scenario
    // file is the only thing left to refuse.
    const std::string check = " --layout " + std::string(PRESS_LAMP_PATH) + " -o " + SCRATCH_DIR + "/refused ";
    const std::string misspelt =
        Scratch("misspelt.csv", "time,oil_pressure,oil_presure,expect:lit:TVK_lamp.press\n0,60,60,0\n");
    const std::string no_cell = Scratch("no_cell.csv", "time,oil_pressure,expect:lit:TVK_lamp.press\n0,60,\n");
    const std::string no_column = Scratch("no_column.csv", "time,oil_pressure\n0,60\n");
    // 4294967300 is 2 to the 32nd plus 4. Cut to 32 bits it would become 4 and pass for a small
    // number, so the message must quote it as written.
    const std::string wrapped =
        Scratch("wrapped.csv", "time,airspeed,expect:angle:TVK_speed.dial#2\n0,100,#4294967300+60\n");
    struct Case {
        std::string args;
        std::string expected;
    };
    // Numeric cases sit outside a stated limit: tolerance 256 against 0 to 255, airspeed 2500
    // against 0 to 2000. The empty command line also appears in the test above, so its output must
    // hold both usage: in lower case and Usage: panelhost.
    const Case cases[] = {
        {"", "Usage: panelhost"},
        {"rendr -o x.png", "did you mean 'render'?"},
        {"render " + module + " --sett airspeed=1 -o x.png", "did you mean '--set'?"},
        {"render " + module + " --port 8100 -o x.png", "unknown option '--port' for render"},
        {"render " + module + " --set airsped=250 -o x.png", "did you mean 'airspeed'?"},
        {"render " + module + " --set airspeed=2500 -o x.png", "airspeed 2500 kt is out of range (0 to 2000)"},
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
    };
    for (const Case& c : cases) {
        // The closing # turns the redirection that Panelhost appends into a shell comment. Without
        // it 2>&1 would come last and bring stderr back into the output, which must be empty here.
        CliRun quiet = Panelhost(c.args + " 2>/dev/null #");
        EXPECT_EQ(quiet.status, 2) << c.args;
        EXPECT_EQ(quiet.output, "") << c.args << ": nothing on stdout";
        // Run a second time with both streams joined, because the first run threw the message
        // away.
        CliRun run = Panelhost(c.args);
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.args << "\n" << run.output;
    }
}

// Wherever the time column stands, every expectation is judged: one that
// reads the panel wrong fails the check.
TEST(Cli, CheckJudgesEveryExpectationWhereverTheTimeStands) {
    const std::string layout = " --layout " + std::string(PRESS_LAMP_PATH) + " -o " + SCRATCH_DIR + "/time-column";
    // Both expectations are the reverse of what the lamp does: lit at 60 and dark at 10. If the
    // first column were taken for the time, or a row skipped, the count of two failures would not
    // come out.
    const std::string wrong = Scratch("time_second_wrong.csv",
                                      "oil_pressure,time,expect:lit:TVK_lamp.press\n60,0,1\n10,1,0\n");
    // The same columns with a UTF-8 byte order mark, a quoted heading and CRLF line ends. A hex
    // escape runs on through every hex digit after it, so the text following \xBF must not begin
    // with 0 to 9 or a to f; the o of oil ends it.
    const std::string right = Scratch("time_second_right.csv",
                                      "\xEF\xBB\xBFoil_pressure,\"time\",expect:lit:TVK_lamp.press\r\n60,0,0\r\n10,1,1\r\n");
    CliRun run = Panelhost("check " + wrong + layout);
    // Status 1 says that the check ran and an expectation failed; a file that could not be checked
    // gives 2.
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
    for (const char* command : {"info", "render", "fly", "check", "compare", "serve"}) {
        CliRun run = Panelhost(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.output.find("panelhost " + std::string(command)), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("example"), std::string::npos) << run.output;
    }
    CliRun help = Panelhost("render --help");
    // Help for render goes beyond options: it also tells which failure key acts on which gauge,
    // and this line is compared with its exact spacing.
    EXPECT_NE(help.output.find("key 6  TVK_speed.dial: airspeed pointer and Mach card hold"), std::string::npos);
    CliRun version = Panelhost("--version");
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with the text. Only the major version is fixed.
    EXPECT_EQ(version.output.rfind("panelhost 1.", 0), 0u) << version.output;
}

TEST(Cli, RenderWritesJpegForAJpgName) {
    std::string out = std::string(SCRATCH_DIR) + "/frame.jpg";
    mkdir(SCRATCH_DIR, 0755);
    // A picture left by an earlier run would otherwise satisfy the test even if this run wrote
    // nothing.
    std::remove(out.c_str());
    CliRun run = Panelhost("render " + std::string(TEST_GAUGE_PATH) + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream jpeg(out, std::ios::binary);
    // Zeros to begin with, so a missing or empty file fails the comparisons. A JPEG opens with the
    // marker FF D8, and the next marker again starts with FF.
    unsigned char magic[3] = {};
    jpeg.read(reinterpret_cast<char*>(magic), 3);
    EXPECT_EQ(magic[0], 0xFF);
    EXPECT_EQ(magic[1], 0xD8);
    EXPECT_EQ(magic[2], 0xFF);
}

TEST(Cli, InfoDescribesSeveralModulesAsJson) {
    CliRun run = Panelhost("info --json " + std::string(DIAL_PATH) + " " + std::string(PRESS_LAMP_PATH) + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.output;
    nlohmann::json info = nlohmann::json::parse(run.output);
    // The modules are listed in the order given on the command line, which the indexes 0 and 1
    // below rely on.
    ASSERT_EQ(info["modules"].size(), 2u);
    const nlohmann::json& dial = info["modules"][0];
    EXPECT_EQ(dial["name"], "TVK_speed.dial");
    EXPECT_EQ(dial["size"]["width"], 293);
    // Becomes true as soon as one element showing mach lists key 6 with hold; other elements
    // cannot set it back. The contains test has to come first, since reading a missing key from a
    // const json object is not allowed.
    bool mach_holds_on_key_6 = false;
    for (const nlohmann::json& e : dial["elements"])
        if (e.contains("variable") && e["variable"]["name"] == "mach")
            for (const nlohmann::json& f : e["failures"])
                mach_holds_on_key_6 |= f["key"] == 6 && f["does"] == "hold";
    EXPECT_TRUE(mach_holds_on_key_6);
    EXPECT_EQ(dial["mouse"]["areas"].size(), 2u);
    // JSON has no hexadecimal, so the event is compared as a plain number, 65896.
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
    // One variable is set by its name and the other by its number in hexadecimal; both spellings
    // must be accepted.
    CliRun run = Panelhost("render " + std::string(TEST_GAUGE_PATH) + " --set airspeed=250 --set 0x94=4000 -o " + out);
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream png(out, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    // A PNG file starts with the byte 0x89 and then the letters PNG, hence the skipped first
    // character.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST(Cli, RenderPlacesGaugesByLayoutFile) {
    // The gauge is placed at 10, 5, which leaves the panel's top left pixel to the backdrop
    // colour, where it is tested below.
    std::string layout = Scratch("one.layout", "# one gauge\npanel 40 30 #204060\ngauge " + std::string(TEST_GAUGE_PATH) +
                                                   " 10 5\n");
    std::string out = std::string(SCRATCH_DIR) + "/layout.png";
    CliRun run = Panelhost("render " + layout + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    cairo_surface_t* png = cairo_image_surface_create_from_png(out.c_str());
    // On failure cairo returns a surface in an error state rather than null, so the status has to
    // be checked before the pixels are read.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 40);
    EXPECT_EQ(cairo_image_surface_get_height(png), 30);
    // Each pixel is a 32-bit word with red, green and blue in its low 24 bits. The mask drops the
    // top byte, which holds alpha or nothing of use.
    const uint32_t* first = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png));
    EXPECT_EQ(first[0] & 0xFFFFFF, 0x204060u) << "the backdrop where no gauge lies";
    cairo_surface_destroy(png);
}

TEST(Cli, FlyCreatesTheOutputFolderAndItsParents) {
    std::string layout = Scratch("fly.layout", "panel 8 6\ngauge " + std::string(TEST_GAUGE_PATH) + " 2 2\n");
    // The failure cell is empty at 0 s and 1 at 0.5 s, so key 3 is raised on the flight's last
    // moment: the event must carry the time 0.50, and the duration must be 0.5.
    std::string scenario = Scratch("fly.csv", "time,airspeed,failure:3\n0,100,\n0.5,200,1\n");
    std::string out = std::string(SCRATCH_DIR) + "/flights/nested";
    // Removes the parent as well, so that fly has to create two levels, flights and nested.
    std::system(("rm -rf " + std::string(SCRATCH_DIR) + "/flights").c_str());
    CliRun run = Panelhost("fly " + scenario + " --layout " + layout + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* file : {"contact-sheet.png", "flight.webm", "flight.webp", "timeline.png", "timeline.svg",
                             "events.csv", "last-frame.png"})
        EXPECT_TRUE(std::ifstream(out + "/" + file).good()) << file;
    // The test gauge makes no sound: no WAV of silence, and the summary says why.
    EXPECT_FALSE(std::ifstream(out + "/warning-sound.wav").good());
    EXPECT_NE(run.output.find("nothing sounded"), std::string::npos) << run.output;
    std::ifstream events(out + "/events.csv");
    std::string text((std::istreambuf_iterator<char>(events)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("0.50,panel,failure_raised,key 3"), std::string::npos) << text;

    CliRun json = Panelhost("fly --json --quiet " + scenario + " --layout " + layout + " -o " + out + " 2>/dev/null");
    ASSERT_EQ(json.status, 0) << json.output;
    nlohmann::json summary = nlohmann::json::parse(json.output);
    // The summary gives paths as they follow from the -o argument, so they can be compared as
    // text.
    EXPECT_EQ(summary["outputs"]["events"], out + "/events.csv");
    EXPECT_DOUBLE_EQ(summary["duration"].get<double>(), 0.5);
    EXPECT_FALSE(summary["events"].empty());
}

// The example X-Plane log, a take-off with the flap handle down past
// 150 kt, flown on the built-in panel: the flap overspeed lamp lights on the
// way and goes dark when the flaps come up; the note on how the log is read
// goes to stderr once, so the JSON on stdout stays whole.
TEST(Cli, FlyReadsXPlaneDataOutput) {
    const std::string out = std::string(SCRATCH_DIR) + "/xplane";
    // Creates the empty file and, more to the point, its folder: the shell opens the redirection
    // target before panelhost starts and could not do so without the folder.
    const std::string err = Scratch("xplane.stderr", "");
    CliRun run =
        Panelhost("fly --json --quiet --fps 1 " + std::string(XPLANE_EXAMPLE) + " --gauges " + GAUGE_DIR + " -o " + out, err);
    ASSERT_EQ(run.status, 0) << run.output;
    const nlohmann::json summary = nlohmann::json::parse(run.output);
    EXPECT_DOUBLE_EQ(summary["duration"].get<double>(), 45);
    // Gathers the overspeed lamp's events alone, in the order of the summary, as pairs of time and
    // what happened.
    std::vector<std::pair<double, std::string>> overspeed;
    for (const nlohmann::json& e : summary["events"])
        if (e["source"] == "TVK_lamp.overspd") overspeed.push_back({e["time"].get<double>(), e["what"]});
    // The indexes below need three entries. The first is not judged; the second must be the lamp
    // lighting and the third its going dark.
    ASSERT_EQ(overspeed.size(), 3u) << summary["events"];
    EXPECT_EQ(overspeed[1].second, "lamp_lit");
    EXPECT_NEAR(overspeed[1].first, 27.3, 0.051) << "150 kt passed with the flap handle at 0.75";
    EXPECT_EQ(overspeed[2].second, "lamp_dark");
    EXPECT_NEAR(overspeed[2].first, 33.3, 0.051) << "flap handle up";

    std::ifstream stderr_file(err);
    const std::string notes((std::istreambuf_iterator<char>(stderr_file)), std::istreambuf_iterator<char>());
    const std::string note = "reading X-Plane data output: _totl,_time as time (from the log's first row), "
                             "_Vind,_kias as airspeed, _Mach,ratio as mach, _flap,handl as flaps (ratio x 16383)";
    // Must hold before the next check: for a text that is absent, find and rfind both return npos
    // and would count as equal.
    ASSERT_NE(notes.find(note), std::string::npos) << notes;
    // The first and the last occurrence are at the same place only if the note appears once.
    EXPECT_EQ(notes.find(note), notes.rfind(note)) << "once";
    EXPECT_NE(notes.find("skipped 20 X-Plane columns"), std::string::npos) << notes;
}

// The comparison as JSON: the good pressure lamp against one whose threshold
// sits at 20.5 psi, while the oil pressure falls through 20 psi: the broken
// lamp lights first, so frame, event and sound all part there; and the lamp
// against itself is equal.
TEST(Cli, CompareSaysAsJsonWhereTwoLampsPart) {
    // The pressure falls by 1 psi per second for two seconds and then stays at 19, below both
    // thresholds, so the two lamps disagree only for a while and agree again at the end.
    const std::string falling = Scratch("falling_pressure.csv", "time,oil_pressure\n0,21\n2,19\n3,19\n");
    const std::string out = std::string(SCRATCH_DIR) + "/compare";
    const std::string good = PRESS_LAMP_PATH, shifted = SHIFTED_PRESS_LAMP_PATH;
    CliRun run = Panelhost("compare " + good + " " + shifted + " " + falling + " --json -o " + out + " 2>/dev/null");
    // Status 1 reports a difference found, while the equal pair below gives 0.
    ASSERT_EQ(run.status, 1) << run.output;
    const nlohmann::json r = nlohmann::json::parse(run.output);
    EXPECT_FALSE(r["equal"]);
    // Three seconds at 20 steps per second, plus the step at 0 s.
    EXPECT_EQ(r["steps"], 61);
    // 20.5 psi is reached at 0.5 s, 20 psi at 1 s.
    const nlohmann::json& first = r["frames"]["first_difference"];
    // The tolerance is one step of 0.05 s and a little for rounding.
    EXPECT_NEAR(first["time"].get<double>(), 0.5, 0.051) << first;
    EXPECT_EQ(first["gauge"], "TVK_lamp.press");
    EXPECT_GT(first["difference"].get<int>(), 100);
    // The lamps differ from 0.5 s until 1 s, about ten steps of 0.05 s; asking for nine leaves
    // room for rounding at one end.
    EXPECT_GE(r["frames"]["differing_steps"].get<int>(), 9);
    // The event exists on one side only: a is null because the good lamp did nothing at that
    // moment, and b holds the other lamp's lighting.
    const nlohmann::json& lit = r["events"]["differences"][0];
    EXPECT_TRUE(lit["a"].is_null()) << lit;
    EXPECT_EQ(lit["b"]["what"], "lamp_lit");
    // Picture and event must name the same step, while the sound, whose position is finer than a
    // step, may be off by up to a millisecond.
    EXPECT_DOUBLE_EQ(lit["time"].get<double>(), first["time"].get<double>());
    EXPECT_NEAR(r["sound"]["first_difference"]["time"].get<double>(), first["time"].get<double>(), 0.001);
    EXPECT_EQ(r["outputs"]["sheet"], out + "/compare-sheet.png");
    std::ifstream sheet(out + "/compare-sheet.png");
    EXPECT_TRUE(sheet.good());

    CliRun same = Panelhost("compare " + good + " " + good + " " + falling + " --json -o " + out + " 2>/dev/null");
    ASSERT_EQ(same.status, 0) << same.output;
    const nlohmann::json s = nlohmann::json::parse(same.output);
    EXPECT_TRUE(s["equal"]);
    // With nothing to report the key is still present and holds null, so a reader of the JSON need
    // not test for it first.
    EXPECT_TRUE(s["frames"]["first_difference"].is_null());
    EXPECT_TRUE(s["events"]["differences"].empty());
    EXPECT_TRUE(s["sound"]["first_difference"].is_null());
}

}  // namespace
