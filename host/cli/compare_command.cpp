// `panelhost compare A B [SCENARIO]`: one scenario flown on two panels and
// held against each other, frames, events and sound. Exit status 0 when they
// are equal within the tolerance, 1 when they differ, 2 when they could not
// be compared (a bad command line, a panel that cannot be opened, a flight
// that failed), as diff and cmp do.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "encoding/number_text.h"
#include "host/cli/cli_messages.h"
#include "host/cli/command.h"
#include "host/cli/command_files.h"
#include "host/cli/common_options.h"
#include "host/cli/panel_source.h"
#include "host/cli/progress_bar.h"
#include "host/flight/stop_request.h"
#include "host/proof/flight_comparison.h"

namespace {

// Filled by the option parser and then read by RunCompare. The initial values are what a run gets
// when an option is absent: output goes to the folder "compare", both tolerances are 0, so any
// difference counts, and the sheet gets 6 evenly spread rows.
struct CompareCommandOptions {
    std::string a, b, scenario, output = "compare", gauges;
    BackendChoice backend_a = BackendChoice::kByFile, backend_b = BackendChoice::kByFile;
    HostChoices host_a, host_b;
    int tolerance = 0, sound_tolerance = 0, sheet_moments = 6;
    bool json = false, quiet = false;
};

// Compared as a plain word before the file system is asked, so a file or folder of the same name
// in the working folder has to be given as ./builtin.
const char kBuiltIn[] = "builtin";
// Limits the text report alone; the JSON summary lists every event difference.
const size_t kEventsShown = 5;

// The word goes into both the side labels and the JSON summary. Anything that is neither kNative
// nor kPe reads "by file".
const char* BackendName(BackendChoice backend) {
    return backend == BackendChoice::kNative ? "native" : backend == BackendChoice::kPe ? "pe" : "by file";
}

// A side is a module, a layout file, a folder (the built-in panel with that
// folder's gauges) or "builtin" (the built-in panel with its usual gauges):
// as OpenPanel takes it, a layout source and a gauge folder.
std::pair<std::string, std::string> PanelSource(const std::string& side, const std::string& gauges) {
    // The order of the tests decides: the word first, then a folder, and what is left is taken as
    // a module or layout file, even if nothing exists there. With --gauges g, "builtin" gives {"",
    // "g"}, the folder dist/win32 gives {"", "dist/win32"}, and p.layout gives {"p.layout", ""};
    // the gauges argument matters to the first case alone.
    if (side == kBuiltIn) return {"", gauges};
    if (std::filesystem::is_directory(side)) return {"", side};
    return {side, ""};
}

// Pairs the name a side has in reports with a function that opens its panel. Nothing is opened
// here, so the label can be asked for without loading a module.
ComparedSide SideOf(const std::string& source, BackendChoice backend, const HostChoices& host,
                    const std::string& gauges) {
    // The label grows by what departs from the defaults: dist/win32 with the pe backend reads
    // "dist/win32 (pe)", and a host that differs from HostChoices() adds its description after
    // that.
    std::string label = source;
    if (backend != BackendChoice::kByFile) label += std::string(" (") + BackendName(backend) + ")";
    if (host != HostChoices()) label += " on a host with " + HostDescription(host);
    const auto [layout, folder] = PanelSource(source, gauges);
    // Structured bindings cannot be captured by name in C++17, hence the init-captures. Everything
    // is held by value because the function is called after SideOf has returned.
    return {label, [layout = layout, folder = folder, backend, host](std::string* error) {
                return OpenPanel(layout, folder, backend, error, host);
            }};
}

// Refuses a side whose layout cannot be read or whose modules are missing
// before anything flies: B's mistake should not wait for A's flight.
void CheckSide(const std::string& side, const std::string& gauges, const char* which) {
    // With an error code, exists and is_regular_file return false on a path that cannot be
    // examined instead of throwing, so such a path ends in the usage errors below.
    std::error_code failed;
    if (side != kBuiltIn && !std::filesystem::exists(side, failed))
        throw UsageError(std::string(which) + ": '" + side +
                         "' is not a module, a layout file or a folder of gauges (no such file or folder)");
    const auto [source, folder] = PanelSource(side, gauges);
    // A trial layout, dropped on return; the flight opens its panel anew from the same source and
    // folder.
    PanelLayout layout;
    std::string error;
    if (!BuildLayout(source, folder, &layout, &error)) throw UsageError(std::string(which) + ": " + error);
    // This tells that each module file is there, not that it loads. A regular file that is no
    // usable module passes here and comes to light when the panel is opened.
    for (const GaugePlacement& gauge : layout.gauges)
        if (!std::filesystem::is_regular_file(gauge.path, failed))
            throw UsageError(std::string(which) + ": " + gauge.path + ": no such module");
}

// What the comparison writes, before either side flies: no input written
// over, and no output found unwritable after A's flight.
void RequireOutputs(const CompareCommandOptions& o) {
    // The inputs of both sides go into one list, because A's flight folder could just as well hit
    // a file that B reads.
    std::vector<std::string> inputs;
    for (const std::string& side : {o.a, o.b}) {
        const auto [source, folder] = PanelSource(side, o.gauges);
        for (const std::string& input : PanelInputs(source, folder)) inputs.push_back(input);
    }
    // An empty name means the built-in flight, which has no file to protect.
    if (!o.scenario.empty()) inputs.push_back(o.scenario);
    // Each flight gets its own subfolder, so that files of the same name do not collide: with the
    // default output they are compare/a and compare/b.
    RequireFlightFolder(o.output + "/a", inputs);
    RequireFlightFolder(o.output + "/b", inputs);
    const std::string sheet = o.output + "/compare-sheet.png";
    std::error_code failed;
    // The sheet lies beside the two flight folders, so it needs a test of its own. It matters when
    // an earlier run left a sheet there or an input happens to lie at that path.
    if (std::filesystem::exists(sheet, failed)) RequireWritableOutput(sheet, "comparison sheet", inputs);
}

// Nothing found becomes JSON null, which a reader can tell apart from a difference at time 0.
nlohmann::json FindingJson(const FrameFinding& f) {
    if (!f.found()) return nullptr;
    return {{"time", RoundedTime(f.time)}, {"difference", f.difference}, {"x", f.x}, {"y", f.y}, {"gauge", f.gauge}};
}

// A sound difference has a time and a size but no place on the panel, so there is no x, y or
// gauge; nothing found is null as for frames.
nlohmann::json SoundJson(const SoundFinding& f) {
    if (!f.found()) return nullptr;
    return {{"time", RoundedTime(f.time)}, {"difference", f.difference}};
}

// An empty optional means this side has no event to set against the other's, and it becomes null.
nlohmann::json EventJson(const std::optional<FlightEvent>& e) {
    if (!e) return nullptr;
    return {{"time", RoundedTime(e->time)},
            {"source", EventSource(*e)},
            {"what", EventWord(e->kind)},
            {"detail", EventDetail(*e)}};
}

// Takes the scenario's name separately because the options hold a file path, which is empty for
// the built-in flight.
nlohmann::json Summary(const CompareCommandOptions& o, const std::string& scenario, const ComparisonReport& r) {
    // Made an array explicitly so that a comparison without event differences prints [] and not
    // null.
    nlohmann::json differences = nlohmann::json::array();
    for (const EventDifference& d : r.events)
        differences.push_back({{"time", RoundedTime(d.time)}, {"a", EventJson(d.a)}, {"b", EventJson(d.b)}});
    // The first difference counts from beyond the tolerance, the largest from any difference at
    // all. With a tolerance of 2 and a largest difference of 1, first_difference is null,
    // largest_difference is filled and the frames are equal. Frames of different size are unequal
    // even when no pixel difference was found.
    return {{"a", {{"source", o.a}, {"backend", BackendName(o.backend_a)}, {"host", HostDescription(o.host_a)}}},
            {"b", {{"source", o.b}, {"backend", BackendName(o.backend_b)}, {"host", HostDescription(o.host_b)}}},
            {"scenario", scenario},
            {"steps", r.steps},
            {"tolerance", o.tolerance},
            {"sound_tolerance", o.sound_tolerance},
            {"equal", r.equal()},
            {"frames",
             {{"equal", !r.sizes_differ() && !r.first_frame.found()},
              {"a_size", {{"width", r.a_width}, {"height", r.a_height}}},
              {"b_size", {{"width", r.b_width}, {"height", r.b_height}}},
              {"differing_steps", r.differing_steps},
              {"first_difference", FindingJson(r.first_frame)},
              {"largest_difference", FindingJson(r.largest_frame)}}},
            {"events",
             {{"equal", r.events.empty()},
              {"a", r.a.events.size()},
              {"b", r.b.events.size()},
              {"differences", differences}}},
            {"sound",
             {{"equal", !r.first_sound.found()},
              {"first_difference", SoundJson(r.first_sound)},
              {"largest_difference", SoundJson(r.largest_sound)}}},
            {"outputs", {{"sheet", r.sheet_path}, {"a", r.a.events_path}, {"b", r.b.events_path}}}};
}

// An event that one side lacks still needs a visible word, or its line in the report would end
// after "A:" or "B:".
std::string EventOrNothing(const std::optional<FlightEvent>& e) { return e ? EventText(*e) : "(nothing)"; }

// Prints one of three verdicts on the pixels: beyond the tolerance, within it, or identical. The
// tests must stay in this order, since a first difference implies the wording for the worst case.
void PrintFrames(const CompareCommandOptions& o, const ComparisonReport& r) {
    // Stands apart from the chain below: the size line comes in addition to the pixel verdict,
    // which then speaks of the area both panels draw.
    if (r.sizes_differ())
        std::printf("frames: DIFFER in size: A %dx%d, B %dx%d (compared where both draw)\n", r.a_width, r.a_height,
                    r.b_width, r.b_height);
    const FrameFinding& first = r.first_frame;
    const FrameFinding& largest = r.largest_frame;
    // The first finding tells where to start looking, the largest how bad it gets; they may lie at
    // different times and in different gauges, so both are printed.
    if (first.found()) {
        std::printf("frames: DIFFER from t=%.2f s: difference %d at %d,%d in %s\n", first.time, first.difference,
                    first.x, first.y, first.gauge.c_str());
        std::printf("        largest difference %d at t=%.2f s, %d,%d in %s; %zu of %zu steps differ beyond %d\n",
                    largest.difference, largest.time, largest.x, largest.y, largest.gauge.c_str(), r.differing_steps,
                    r.steps, o.tolerance);
    } else if (largest.found()) {
        // Reached when something differs but nothing beyond the tolerance, for example a largest
        // difference of 1 with --tolerance 2. The numbers are still shown so that the margin is
        // known.
        std::printf("frames: equal within tolerance %d (largest difference %d at t=%.2f s, %d,%d in %s)\n",
                    o.tolerance, largest.difference, largest.time, largest.x, largest.y, largest.gauge.c_str());
    } else {
        std::printf("frames: identical (%zu steps)\n", r.steps);
    }
}

void PrintEvents(const ComparisonReport& r) {
    if (r.events.empty()) {
        // Without differences both logs have the same number of events, so A's count speaks for
        // both.
        std::printf("events: equal (%zu events)\n", r.a.events.size());
        return;
    }
    std::printf("events: %zu DIFFER (A logged %zu, B %zu)\n", r.events.size(), r.a.events.size(), r.b.events.size());
    for (size_t i = 0; i < r.events.size() && i < kEventsShown; ++i) {
        const EventDifference& d = r.events[i];
        char when[32];
        // snprintf returns the number of characters written, which serves below as the width of an
        // empty string. "  t=1.50 s" is 10 characters long, so B's line starts with 10 blanks and
        // its text stands right under A's.
        const int width = std::snprintf(when, sizeof when, "  t=%.2f s", d.time);
        std::printf("%s  A: %s\n%*s  B: %s\n", when, EventOrNothing(d.a).c_str(), width, "",
                    EventOrNothing(d.b).c_str());
    }
    // With 7 differences, 5 are printed and this line says 2 more.
    if (r.events.size() > kEventsShown) std::printf("  ... and %zu more\n", r.events.size() - kEventsShown);
}

// Follows the same three cases as PrintFrames. When the sound differs, the time it starts comes
// from the first finding and the size from the largest.
void PrintSound(const CompareCommandOptions& o, const ComparisonReport& r) {
    if (r.first_sound.found())
        std::printf("sound: DIFFERS from t=%.4f s: largest difference %d at t=%.4f s\n", r.first_sound.time,
                    r.largest_sound.difference, r.largest_sound.time);
    else if (r.largest_sound.found())
        std::printf("sound: equal within tolerance %d (largest difference %d at t=%.4f s)\n", o.sound_tolerance,
                    r.largest_sound.difference, r.largest_sound.time);
    else
        std::printf("sound: identical\n");
}

// Everything that can be refused is refused before the flights: options, sides, output paths and
// scenario, each by throwing UsageError. After the comparison the order is stop, failure, then
// report, so the report is read only when CompareFlights succeeded.
int RunCompare(const CLI::App& parser, const CompareCommandOptions& o) {
    RefuseExtras(parser);
    // Frames are compared step by step, so both panels must step alike.
    if (o.host_a.update_rate != o.host_b.update_rate)
        throw UsageError("--host-a and --host-b set different update rates (" +
                         ValueWord(o.host_a, HostChoice::kUpdateRate) + " and " +
                         ValueWord(o.host_b, HostChoice::kUpdateRate) +
                         " per second): the flights are compared step by step, so give both sides the same "
                         "update-rate");
    // Both sides are checked before RequireOutputs, which derives the list of input files from the
    // same sources.
    CheckSide(o.a, o.gauges, "A");
    CheckSide(o.b, o.gauges, "B");
    RequireOutputs(o);
    std::string error;
    Scenario scenario;
    // The scenario is read once and handed to CompareFlights for both sides, so they fly the same
    // data. Reading uses default settings, as this command has no column mappings.
    if (o.scenario.empty()) scenario = DefaultScenario();
    else if (!ReadScenarioFile(o.scenario, ScenarioReading(), &scenario, &error)) throw UsageError(error);
    // Shown before the flights and regardless of --quiet and --json, which silence the progress
    // bar and the text report.
    for (const std::string& note : scenario.notes) Warn("note: " + note);
    for (const std::string& warning : scenario.warnings) Warn("warning: " + warning);
    CompareOptions options;
    options.out_dir = o.output;
    options.tolerance = o.tolerance;
    options.sound_tolerance = o.sound_tolerance;
    options.sheet_moments = o.sheet_moments;
    // The bar is drawn on stderr, and only on a terminal, so a redirected stderr gets no bar in
    // its log.
    const bool bar = !o.quiet && !o.json && isatty(STDERR_FILENO);
    if (bar) options.progress = ProgressBar("comparing");
    ComparisonReport report;
    // Must come before the flights: a signal caught during them is what StopSignal() reports
    // afterwards.
    CatchStopSignals();
    const bool compared = CompareFlights(scenario, SideOf(o.a, o.backend_a, o.host_a, o.gauges),
                                         SideOf(o.b, o.backend_b, o.host_b, o.gauges), options, &report, &error);
    // Ends the bar's line so that the next message starts on a fresh one.
    if (bar) std::fputc('\n', stderr);
    // Tested ahead of the general failure, which would return 2 for a stopped run. Both conditions
    // are needed: a signal that arrives once the comparison has succeeded does not throw its
    // result away.
    if (!compared && StopSignal()) {
        std::fprintf(stderr, "panelhost: comparison stopped, nothing judged: %s\n", error.c_str());
        return StoppedExitStatus(StopSignal());
    }
    if (!compared) {
        Warn("cannot compare: " + error);
        return 2;
    }
    // JSON replaces the whole text report, so stdout holds a single object; the exit status
    // follows the same equal() as in the text case.
    if (o.json) {
        std::printf("%s\n", Summary(o, scenario.name, report).dump(2).c_str());
        return report.equal() ? 0 : 1;
    }
    // SideOf is called again for its label alone. The label does not depend on the gauges folder,
    // so an empty one will do, and the opening function is dropped uncalled.
    std::printf("A: %s\nB: %s\n%s: %zu steps compared\n", SideOf(o.a, o.backend_a, o.host_a, "").label.c_str(),
                SideOf(o.b, o.backend_b, o.host_b, "").label.c_str(), scenario.name.c_str(), report.steps);
    PrintFrames(o, report);
    PrintEvents(report);
    PrintSound(o, report);
    std::printf("sheet: %s (A | B | difference)\n", report.sheet_path.c_str());
    std::printf("%s\n", report.equal() ? "EQUAL" : "DIFFERENT");
    return report.equal() ? 0 : 1;
}

}  // namespace

Command AddCompareCommand(CLI::App& panelhost) {
    // Shared because the parser writes into these fields and the returned function reads them,
    // both after this function has returned. The function's copy of the pointer keeps the options
    // alive.
    auto o = std::make_shared<CompareCommandOptions>();
    CLI::App* compare = panelhost.add_subcommand(
        "compare", "Fly one scenario (default: the built-in flight) on two panels and compare them: the first "
                   "differing frame, the largest pixel difference and where, differing events and sound. Writes "
                   "DIR/compare-sheet.png (A | B | difference) and each flight's outputs in DIR/a and DIR/b. Exit "
                   "status 0 when equal within the tolerance, 1 when they differ, 2 when they cannot be compared.");
    // Positional arguments are filled in the order they are added: the first two words are A and
    // B, both required, and a third is the scenario.
    compare->add_option("A", o->a, "a module, a layout file, a folder of gauges (the built-in panel with them) or "
                                   "'builtin'")
        ->required();
    compare->add_option("B", o->b, "the same kinds as A")->required();
    compare->add_option("SCENARIO", o->scenario, "scenario CSV; default: the built-in flight");
    // The range is tested while the command line is parsed, so RunCompare can rely on values from
    // 0 to 255.
    compare->add_option("--tolerance", o->tolerance, "largest colour channel difference taken as equal (default 0)")
        ->type_name("N")
        ->check(CLI::Range(0, 255));
    compare->add_option("--sound-tolerance", o->sound_tolerance, "largest sample difference taken as equal (default 0)")
        ->type_name("N")
        ->check(CLI::Range(0, 65535));
    // With 0 the evenly spread rows are left out, and the first and largest difference remain.
    compare->add_option("--sheet-moments", o->sheet_moments,
                        "rows evenly spread over the flight on the sheet, besides the first and largest difference "
                        "(default 6)")
        ->type_name("N")
        ->check(CLI::Range(0, 24));
    compare->add_option("-o,--output", o->output, "the folder to write (default: compare)")->type_name("DIR");
    // Backend and host are chosen per side, so the same files can be flown against themselves with
    // one setting changed.
    AddBackendOption(compare, &o->backend_a, "--backend-a", "A's files");
    AddBackendOption(compare, &o->backend_b, "--backend-b", "B's files");
    AddHostOption(compare, &o->host_a, "--host-a", "A's panel");
    AddHostOption(compare, &o->host_b, "--host-b", "B's panel");
    AddGaugesOption(compare, &o->gauges);
    compare->add_flag("--quiet", o->quiet, "no progress bar");
    compare->add_flag("--json", o->json, "print the comparison as one JSON object (shape in the README)");
    compare->footer(
        "\nexamples:\n"
        "  panelhost compare build/native/gauges dist/win32 --backend-b pe     the native and the win32 build\n"
        "  panelhost compare build/native/gauges/TVK_speed.dial.gau dist/win32/TVK_speed.dial.gau "
        "host/examples/low-pass.csv -o out/cmp\n"
        "  panelhost compare builtin host/examples/panel.layout --tolerance 2");
    // Captures the subcommand as a plain pointer: panelhost owns it, so it must outlive any call
    // of this function.
    return {compare, [compare, o] { return RunCompare(*compare, *o); }};
}
