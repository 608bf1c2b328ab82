// `panelhost fly`: a scenario flown on a panel; a summary of what it wrote,
// as text or JSON.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

#include "host/cli/cli_support.h"
#include "host/cli/command.h"
#include "host/flight/flight.h"

namespace {

struct FlyOptions {
    std::string scenario, output, layout, gauges;
    BackendChoice backend = BackendChoice::kByFile;
    bool quiet = false;
    bool json = false;
};

nlohmann::json Summary(const Scenario& scenario, const FlightResult& result) {
    nlohmann::json events = nlohmann::json::array();
    for (const FlightEvent& e : result.events)
        events.push_back({{"time", e.time}, {"source", e.source}, {"what", e.what}, {"detail", e.detail}});
    return {{"scenario", scenario.name},
            {"duration", scenario.duration},
            {"frames", result.frames},
            {"outputs",
             {{"contact_sheet", result.sheet_path},
              {"animation", result.animation_path},
              {"warning_sound", result.wav_path},
              {"events", result.events_path},
              {"last_frame", result.last_frame_path}}},
            {"events", events}};
}

int RunFly(const CLI::App& parser, const FlyOptions& o) {
    RefuseExtras(parser);
    if (o.output.empty()) throw UsageError("fly needs -o DIR");
    std::string error;
    Scenario scenario;
    if (o.scenario.empty()) scenario = DefaultScenario();
    else if (!ReadScenarioFile(o.scenario, &scenario, &error)) return Failure(error);
    std::unique_ptr<Panel> panel = OpenPanel(o.layout, o.gauges, o.backend, &error);
    if (!panel) return Failure(error);
    FlightOptions options;
    options.out_dir = o.output;
    bool bar = !o.quiet && isatty(STDERR_FILENO);
    if (bar) {
        options.progress = [](double done) {
            int filled = static_cast<int>(done * 40);
            std::fprintf(stderr, "\rflying [%-40s] %3d%%", std::string(filled, '#').c_str(),
                         static_cast<int>(done * 100));
        };
    }
    FlightResult result;
    bool ok = Fly(*panel, scenario, options, &result, &error);
    if (bar) std::fputc('\n', stderr);
    if (!ok) return Failure(error);
    if (o.json) {
        std::printf("%s\n", Summary(scenario, result).dump(2).c_str());
        return 0;
    }
    std::printf("flew %s: %.1f s, %d animation frames, %zu events\n", scenario.name.c_str(), scenario.duration,
                result.frames, result.events.size());
    std::printf("  contact sheet  %s\n  animation      %s\n  warning sound  %s\n  events         %s\n"
                "  last frame     %s\n",
                result.sheet_path.c_str(), result.animation_path.c_str(), result.wav_path.c_str(),
                result.events_path.c_str(), result.last_frame_path.c_str());
    return 0;
}

}  // namespace

Command AddFlyCommand(CLI::App& panelhost) {
    auto o = std::make_shared<FlyOptions>();
    CLI::App* fly = panelhost.add_subcommand(
        "fly", "Fly the built-in flight (or a scenario) and write DIR/contact-sheet.png, DIR/flight.webp, "
               "DIR/warning-sound.wav, DIR/events.csv and DIR/last-frame.png.");
    fly->add_option("SCENARIO", o->scenario, "scenario CSV; default: the built-in flight");
    fly->add_option("-o,--output", o->output, "the folder to write (created with its parents)")->type_name("DIR");
    fly->add_option("--layout", o->layout, "panel layout file; default: the built-in panel")->type_name("FILE");
    AddBackendOption(fly, &o->backend);
    AddGaugesOption(fly, &o->gauges);
    fly->add_flag("--quiet", o->quiet, "no progress bar");
    fly->add_flag("--json", o->json, "print the summary as one JSON object (shape in the README)");
    fly->footer(BuiltInFailureKeyHelp() +
                "\nscenario CSV: header 'time,VAR,...,failure:KEY,click', then rows of seconds and values;\n"
                "  variables move linearly between rows, an empty cell leaves a variable to its neighbours.\n"
                "\nexamples:\n  panelhost fly host/examples/low-pass.csv -o out/low-pass\n"
                "  panelhost fly --backend pe --gauges dist/win32 -o out/pe-flight");
    return {fly, [fly, o] { return RunFly(*fly, *o); }};
}
