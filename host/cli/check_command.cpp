// `panelhost check`: a check file flown on a panel; every expectation passes
// or fails with the time, what was expected and what was seen. Exit status 0
// when all hold, 1 when any fails, 2 for a check file that cannot be used.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "encoding/number_text.h"
#include "host/cli/cli_messages.h"
#include "host/cli/command.h"
#include "host/cli/command_files.h"
#include "host/cli/common_options.h"
#include "host/cli/cost_summary.h"
#include "host/cli/every_host_check.h"
#include "host/cli/panel_source.h"
#include "host/cli/progress_bar.h"
#include "host/flight/stop_request.h"
#include "host/proof/check_run.h"
#include "host/proof/junit_report.h"

namespace {

// Filled in by the parser and read once the command runs. An empty string means the option was not
// given, and jobs stays 0 without -j, since the parser takes only positive numbers there.
struct CheckOptions {
    std::string checks, output, layout, gauges, junit;
    BackendChoice backend = BackendChoice::kByFile;
    HostChoices host;
    bool json = false, quiet = false, every_host = false;
    size_t jobs = 0;
};

// Builds the --json object from the finished report. Each braced list of string-and-value pairs
// becomes a JSON object, so a new entry must keep that pair form or the list turns into an array.
nlohmann::json Summary(const std::string& name, const CheckReport& report) {
    nlohmann::json results = nlohmann::json::array();
    for (const ExpectationResult& r : report.results) {
        nlohmann::json result = {{"time", RoundedTime(r.time)},     {"line", r.expectation.line}, {"column", r.expectation.column},
                                 {"cell", r.expectation.cell}, {"expected", r.expected}, {"seen", r.seen},
                                 {"passed", r.passed}};
        // The key is left out, not set to an empty string, when the expectation has no picture; a
        // reader of the JSON has to test for it.
        if (!r.picture.empty()) result["picture"] = r.picture;
        results.push_back(result);
    }
    const FlightResult& f = report.flight;
    return {{"check", name},
            {"passed", report.failures == 0},
            {"expectations", report.results.size()},
            {"failures", report.failures},
            {"results", results},
            {"outputs",
             {{"video", f.video_path},
              {"contact_sheet", f.sheet_path},
              {"timeline_png", f.timeline_png_path},
              {"timeline_svg", f.timeline_svg_path},
              {"animation", f.animation_path},
              {"warning_sound", f.sound_path},
              {"events", f.events_path},
              {"last_frame", f.last_frame_path}}},
            {"cost", CostJson(f.cost)}};
}

void PrintText(const std::string& name, const CheckReport& report) {
    for (const ExpectationResult& r : report.results) {
        std::printf("%s  t=%.2f s  line %d  %s  expected %s, seen %s\n", r.passed ? "pass" : "FAIL", r.time,
                    r.expectation.line, r.expectation.column.c_str(), r.expected.c_str(), r.seen.c_str());
        if (!r.picture.empty()) std::printf("      frame: %s\n", r.picture.c_str());
    }
    // The passed count is derived, not stored: 5 results with 2 failures print as 3 passed. This
    // relies on failures counting entries of results.
    std::printf("%s: %zu expectations, %zu passed, %zu failed\n", name.c_str(), report.results.size(),
                report.results.size() - report.failures, report.failures);
    std::printf("%s", CostTables(report.flight.cost).c_str());
}

// Everything the check writes, before it flies: no input written over, and
// no output found unwritable once the flight is done.
void RequireOutputs(const CheckOptions& o, const std::string& out) {
    // The check file joins the layout and the modules as an input, so that no output path may name
    // any of them.
    std::vector<std::string> inputs = PanelInputs(o.layout, o.gauges);
    inputs.push_back(o.checks);
    RequireFlightFolder(out, inputs);
    const std::string failures = out + "/failures";
    std::error_code failed;
    // The error_code overloads do not throw; a path that cannot be queried counts as not existing
    // here. A missing failures folder is fine, only something else in its place is refused.
    if (std::filesystem::exists(failures, failed) && !std::filesystem::is_directory(failures, failed))
        throw UsageError(failures + ": cannot keep the failed expectations' pictures there: it is not a folder");
    if (o.junit.empty()) return;
    // A report in the output folder, or in one of its parents, goes into a
    // folder the flight makes.
    namespace fs = std::filesystem;
    // Both paths are made absolute and cleaned of . and .. as text, so that a relative and an
    // absolute spelling of one folder compare equal even before the folder exists.
    const fs::path folder = fs::absolute(o.junit, failed).parent_path().lexically_normal();
    const fs::path made = fs::absolute(out, failed).lexically_normal();
    // True when the report's folder is missing and all its components begin the output path. With
    // output a/b, a report a/b/r.xml or a/r.xml qualifies; a/bc/r.xml does not, since whole
    // components are compared, not characters. The four-iterator mismatch stops at the end of the
    // shorter path.
    const bool made_by_flight = !fs::exists(folder, failed) &&
                                std::mismatch(folder.begin(), folder.end(), made.begin(), made.end()).first == folder.end();
    // The folder is not there yet, so only the clash with an input is checked; asking for a
    // writable file now would refuse a path that the flight is about to make possible.
    if (made_by_flight) RefuseInputAsOutput(o.junit, inputs);
    else RequireWritableOutput(o.junit, "JUnit report", inputs);
}

// Goes from cheap checks to costly ones: arguments, named paths, check file, panel, expectations,
// outputs, then the flight. Input that cannot be used throws UsageError for status 2, while a
// panel that does not open or a report that cannot be written returns 1 through Failure.
int RunCheckCommand(const CLI::App& parser, const CheckOptions& o) {
    RefuseExtras(parser);
    // Asks the parser whether -j was given, so that it is refused and not silently ignored when a
    // single host is flown.
    if (parser.count("--jobs") > 0 && !o.every_host)
        throw UsageError("-j sets how many hosts' runs go at once: give it with --every-host");
    RequireNamedPaths({o.checks, o.layout, o.gauges});
    std::string error;
    CheckFile check;
    if (!ReadCheckFile(o.checks, &check, &error)) throw UsageError(error);
    for (const std::string& note : check.scenario.notes) Warn("note: " + note);
    for (const std::string& warning : check.scenario.warnings) Warn("warning: " + warning);
    std::unique_ptr<Panel> panel = OpenPanel(o.layout, o.gauges, o.backend, &error, o.host);
    if (!panel) return Failure(error);
    WarnAbout(*panel);
    // Needs the open panel, because only its catalogue tells which variables the gauges have; the
    // same holds for matching the expectations below.
    const std::string unused = UnusedVariableProblem(check.scenario, panel->catalogue().variables());
    if (!unused.empty()) throw UsageError(unused);
    if (!MatchExpectations(*panel, check, &error)) throw UsageError(o.checks + ": " + error);
    std::string out = o.output;
    // The stem drops folder and extension, so tests/checks/lamp_press.csv gives lamp_press-check
    // in the current folder, not beside the check file.
    if (out.empty()) out = std::filesystem::path(o.checks).stem().string() + "-check";
    RequireOutputs(o, out);
    // Branches off only after the file, the panel and the outputs have passed the same checks as a
    // single run, so a usage error is reported once and not for every host.
    if (o.every_host)
        return RunCheckOnEveryHost({o.checks, out, o.layout, o.gauges, o.junit, o.backend, o.host, o.json, o.quiet, o.jobs});
    CheckReport report;
    CatchStopSignals();
    // The bar needs a terminal on stderr; with --json or --quiet, or with stderr sent to a file, a
    // null callback is passed instead.
    const bool bar = !o.quiet && !o.json && isatty(STDERR_FILENO);
    const bool ran = RunCheck(*panel, check, out, &report, &error, bar ? ProgressBar("checking") : nullptr);
    // Ends the bar's line before anything else is printed, also after a failed run, so that the
    // message does not run on behind the bar.
    if (bar) std::fputc('\n', stderr);
    if (!ran) {
        // A check stopped part way judged only part: no verdict, the shell's status.
        if (report.flight.stopped_by == 0) return Failure(error);
        Warn(error + "; no verdict: the expectations after that were not judged");
        return StoppedExitStatus(report.flight.stopped_by);
    }
    // Written before the results are printed: if the report cannot be written, the command ends
    // with status 1 and prints no results on stdout.
    if (!o.junit.empty() && !WriteJunitReport(report, o.checks, o.junit, &error)) return Failure(error);
    if (o.json) std::printf("%s\n", Summary(o.checks, report).dump(2).c_str());
    else PrintText(o.checks, report);
    return report.failures == 0 ? 0 : 1;
}

}  // namespace

// The parser keeps references to the fields of the options while it parses, and the run function
// reads them later. Both happen after this function has returned, so the options live in a
// shared_ptr that the returned lambda holds; a local struct would dangle.
Command AddCheckCommand(CLI::App& panelhost) {
    auto o = std::make_shared<CheckOptions>();
    CLI::App* check = panelhost.add_subcommand(
        "check", "Fly a check file (a scenario with expect: columns) and judge every expectation at its row's time. "
                 "Exit status 0 when all hold, 1 when any fails.");
    check->add_option("CHECKS", o->checks, "check file: a scenario CSV with expectation columns")->required();
    check->add_option("-o,--output", o->output,
                      "folder for the flight's outputs and failures/*.png; default: NAME-check beside you")
        ->type_name("DIR");
    check->add_option("--layout", o->layout, "panel layout file or one module; default: the built-in panel")
        ->type_name("FILE");
    AddBackendOption(check, &o->backend);
    AddHostOption(check, &o->host);
    AddGaugesOption(check, &o->gauges);
    check->add_option("--junit", o->junit, "also write the results as JUnit XML")->type_name("FILE");
    check->add_flag("--quiet", o->quiet, "no progress bar");
    check->add_flag("--every-host", o->every_host,
                    "also run the check on every host one change from the default (or from the one --host sets), "
                    "each in DIR/hosts/CHOICE=VALUE, and report what holds on it but fails under a change");
    // Refusing 0 here keeps 0 free to mean that no number was given.
    check->add_option("-j,--jobs", o->jobs, "with --every-host: at most N hosts' runs at once; default: one per core")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    check->add_flag("--json", o->json, "print the results as one JSON object (shape in the README)");
    check->footer(
        "\nexpectation columns (cells hold at that row's time; N is an element index as 'panelhost info' lists it):\n"
        "  expect:lit:GAUGE        1 lit, 0 dark\n"
        "  expect:state:GAUGE#N    icon state\n"
        "  expect:angle:GAUGE#N    degrees, e.g. 137.5±0.1 (or +-); #K-60±0.01: element K's angle minus 60\n"
        "  expect:reads:GAUGE#N    the needle read on its own calibration table, e.g. 425±0.5\n"
        "  expect:sound:GAUGE      started | started N | not started (since the column's row before) | muted | "
        "volume N\n"
        "  expect:event            the event the row's click sent, e.g. 0x10169, or none\n"
        "  expect:failure:GAUGE#N  held | hidden | none\n"
        "  expect:cost:GAUGE       <=N: the gauge ran at most N guest instructions in that step's update (--backend pe)\n"
        "\nthe file reads as fly reads a scenario ('time' in any column); refused with exit status 2: a column the "
        "host does not know, a file with no expectation, an element index past 4096\n"
        "\nexamples:\n  panelhost check tests/checks/lamp_press.csv --layout build/native/gauges/TVK_lamp.press.gau "
        "-o out/check\n"
        "  panelhost check tests/checks/speed_dial_scale.csv --backend pe --gauges dist/win32 --junit report.xml");
    // Runs after parsing, when the options are filled in. The parser pointer is captured too,
    // because the command asks it for leftover arguments and for whether -j was given.
    return {check, [check, o] { return RunCheckCommand(*check, *o); }};
}
