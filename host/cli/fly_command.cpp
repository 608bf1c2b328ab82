// `panelhost fly`: a scenario flown on a panel; a summary of what it wrote,
// as text or JSON.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

#include "encoding/number_text.h"
#include "host/cli/cli_messages.h"
#include "host/cli/command.h"
#include "host/cli/command_files.h"
#include "host/cli/common_options.h"
#include "host/cli/cost_summary.h"
#include "host/cli/failure_keys.h"
#include "host/cli/panel_source.h"
#include "host/cli/progress_bar.h"
#include "host/flight/flight.h"
#include "host/flight/stop_request.h"

namespace {

// Holds the command line of one run. An empty scenario means the built-in flight, and an empty
// output is refused by RunFly.
struct FlyOptions {
    std::string scenario, output, layout, gauges;
    BackendChoice backend = BackendChoice::kByFile;
    HostChoices host;
    double from = 0, to = -1;  // -1: to the scenario's end
    int fps = 10;
    bool webp = false;
    std::vector<std::string> maps;
    bool quiet = false;
    bool json = false;
};

// Paths are passed through as they are, so an output that was not written shows as an empty
// string.
nlohmann::json Summary(const Scenario& scenario, const FlightResult& result) {
    // An explicit array, so that a flight without events prints [] and not null.
    nlohmann::json events = nlohmann::json::array();
    for (const FlightEvent& e : result.events)
        events.push_back(
            {{"time", RoundedTime(e.time)}, {"source", EventSource(e)}, {"what", EventWord(e.kind)}, {"detail", EventDetail(e)}});
    nlohmann::json summary = {{"scenario", scenario.name},
            {"duration", RoundedTime(scenario.duration)},
            {"seconds", RoundedTime(result.seconds)},
            {"frames", result.frames},
            {"outputs",
             {{"video", result.video_path},
              {"contact_sheet", result.sheet_path},
              {"timeline_png", result.timeline_png_path},
              {"timeline_svg", result.timeline_svg_path},
              {"animation", result.animation_path},
              {"warning_sound", result.sound_path},
              {"events", result.events_path},
              {"last_frame", result.last_frame_path}}},
            {"events", events},
            {"cost", CostJson(result.cost)}};
    // The key is present only after a signal; a reader can take its absence to mean that no signal
    // cut the flight short.
    if (result.stopped_by) summary["stopped_by"] = StopSignalName(result.stopped_by);
    return summary;
}

// Checks the options, reads the scenario, opens the panel and flies. Problems in the command line
// or the scenario throw UsageError, while a panel that does not open or a flight that fails
// returns Failure. The scenario comes before the panel, so a bad file is refused without loading
// any module.
int RunFly(const CLI::App& parser, const FlyOptions& o) {
    RefuseExtras(parser);
    if (o.output.empty()) throw UsageError("fly needs -o DIR");
    // A negative value is the unset default and passes. --from 60 --to 180 is accepted; --from 60
    // --to 60 is refused because nothing would be flown, and so is --to 0.
    if (o.to >= 0 && o.to <= o.from) throw UsageError("--to must come after --from");
    RequireNamedPaths({o.layout, o.gauges, o.scenario});
    // Gathered before the output folder is tested, so that the test knows which files the flight
    // reads and must not overwrite.
    std::vector<std::string> inputs = PanelInputs(o.layout, o.gauges);
    if (!o.scenario.empty()) inputs.push_back(o.scenario);
    RequireFlightFolder(o.output, inputs);
    std::string error;
    // The mappings have to be complete before ReadScenarioFile, which applies them while reading.
    // They are parsed even when no scenario is named, so a malformed one is refused then too,
    // though the built-in flight makes no use of them.
    ScenarioReading reading;
    for (const std::string& map : o.maps)
        if (!AddColumnMapping(map, &reading, &error)) throw UsageError(error);
    Scenario scenario;
    if (o.scenario.empty()) scenario = DefaultScenario();
    else if (!ReadScenarioFile(o.scenario, reading, &scenario, &error)) throw UsageError(error);
    for (const std::string& note : scenario.notes) Warn("note: " + note);
    for (const std::string& warning : scenario.warnings) Warn("warning: " + warning);
    // The result is null when the panel cannot be opened, and the error then holds the reason.
    std::unique_ptr<Panel> panel = OpenPanel(o.layout, o.gauges, o.backend, &error, o.host);
    if (!panel) return Failure(error);
    // Needs the opened panel, whose catalogue knows the variables its gauges use. It runs before
    // the flight, so a mismatch is reported without anything being flown.
    const std::string unused = UnusedVariableProblem(scenario, panel->catalogue().variables());
    if (!unused.empty()) throw UsageError(unused);
    FlightOptions options;
    options.out_dir = o.output;
    options.fps = o.fps;
    options.from = o.from;
    options.to = o.to;
    // Without --webp the choice is left at the default of FlightOptions.
    if (o.webp) options.animation = AnimationChoice::kAlways;
    // No bar with --quiet or --json, nor when stderr is not a terminal.
    const bool bar = !o.quiet && !o.json && isatty(STDERR_FILENO);
    if (bar) options.progress = ProgressBar("flying");
    FlightResult result;
    // Has to precede Fly, so that a signal during the flight ends it in order and arrives in
    // result.stopped_by.
    CatchStopSignals();
    bool ok = Fly(*panel, scenario, options, &result, &error);
    if (bar) std::fputc('\n', stderr);
    // Stopped by a signal: what was written up to there, and the shell's status.
    if (!ok && result.stopped_by == 0) return Failure(error);
    // A flight that is not ok gets this far only if a signal stopped it. The reason is printed as
    // a warning and the summary still follows.
    if (!ok) Warn(error);
    // A stopped flight ends with 128 plus the signal's number, for example 130 after an interrupt
    // (signal 2).
    const int status = ok ? 0 : StoppedExitStatus(result.stopped_by);
    if (o.json) {
        std::printf("%s\n", Summary(scenario, result).dump(2).c_str());
        return status;
    }
    std::printf("flew %s: %.1f s, %d video frames, %zu events\n", scenario.name.c_str(), result.seconds,
                result.frames, result.events.size());
    // Pads the name to 14 columns so the paths line up; the last argument is printed in place of
    // an empty path.
    auto line = [](const char* what, const std::string& path, const char* otherwise) {
        std::printf("  %-14s %s\n", what, path.empty() ? otherwise : path.c_str());
    };
    line("video", result.video_path, "(none)");
    line("animation", result.animation_path, "(none for a flight this long; --webp writes one)");
    line("contact sheet", result.sheet_path, "");
    // Two paths joined by a comma are never an empty string, so the fallback text has no part
    // here.
    line("timeline", result.timeline_png_path + ", " + result.timeline_svg_path, "");
    line("warning sound", result.sound_path, "(none: nothing sounded during the flight)");
    line("events", result.events_path, "");
    line("last frame", result.last_frame_path, "");
    // Printed through "%s" so that a percent sign in the tables is not taken for a format.
    std::printf("%s", CostTables(result.cost).c_str());
    return status;
}

}  // namespace

Command AddFlyCommand(CLI::App& panelhost) {
    // The parser's bindings and the returned function share this object, which has to outlive this
    // call.
    auto o = std::make_shared<FlyOptions>();
    CLI::App* fly = panelhost.add_subcommand(
        "fly", "Fly the built-in flight (or a scenario) and write DIR/flight.webm (video with sound), "
               "DIR/contact-sheet.png, DIR/timeline.png and .svg, DIR/warning-sound.flac (when anything sounds), "
               "DIR/events.csv, DIR/last-frame.png and, for flights up to 2 minutes, DIR/flight.webp.");
    fly->add_option("SCENARIO", o->scenario, "scenario CSV or X-Plane Data.txt; default: the built-in flight");
    fly->add_option("-o,--output", o->output, "the folder to write (created with its parents)")->type_name("DIR");
    fly->add_option("--layout", o->layout, "panel layout file; default: the built-in panel")->type_name("FILE");
    AddBackendOption(fly, &o->backend);
    AddHostOption(fly, &o->host);
    AddGaugesOption(fly, &o->gauges);
    // Each time is checked on its own here; that --to lies after --from can be tested only once
    // both are known, in RunFly.
    fly->add_option("--from", o->from, "fly from this second of the scenario")->type_name("T")->check(CLI::NonNegativeNumber);
    // Refusing negative numbers keeps the -1 that means "to the end" out of reach of the command
    // line.
    fly->add_option("--to", o->to, "fly up to this second of the scenario")->type_name("T")->check(CLI::NonNegativeNumber);
    fly->add_option("--fps", o->fps, "video frames per second (default 10)")->type_name("N")->check(CLI::Range(1, 60));
    fly->add_flag("--webp", o->webp, "write the animated WebP whatever the flight's length");
    // Kept as plain strings; RunFly splits them and reports a malformed pair as a usage error.
    fly->add_option("--map", o->maps, "read scenario column COLUMN as variable VAR (repeatable)")
        ->type_name("COLUMN=VAR");
    fly->add_flag("--quiet", o->quiet, "no progress bar");
    fly->add_flag("--json", o->json, "print the summary as one JSON object (shape in the README)");
    // The failure key help is put together when the command is registered, which works because it
    // needs no loaded module.
    fly->footer(BuiltInFailureKeyHelp() +
                "\nscenario CSV: header 'time,VAR,...,failure:KEY,click', then rows of seconds and values;\n"
                "  variables move linearly between rows, an empty cell leaves a variable to its neighbours.\n"
                "X-Plane data output (Data.txt) is read too: _totl,_time, _Vind,_kias, _Mach,ratio and\n"
                "  _flap,handl as time, airspeed, mach and flaps; --map reads any other column.\n"
                "\nexamples:\n  panelhost fly host/examples/low-pass.csv -o out/low-pass\n"
                "  panelhost fly host/examples/xplane-Data.txt -o out/xplane\n"
                "  panelhost fly host/examples/recorded.csv --map 'IAS (kt)=airspeed' --from 60 --to 180 -o out/part\n"
                "  panelhost fly --backend pe --gauges dist/win32 -o out/pe-flight");
    // The options are read when the function runs, after parsing, and not at registration.
    return {fly, [fly, o] { return RunFly(*fly, *o); }};
}
