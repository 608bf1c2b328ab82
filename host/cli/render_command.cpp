// `panelhost render`: one frame of a panel, with variables set, failure keys
// raised and clicks made first, written as PNG or JPEG.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "host/cli/cli_messages.h"
#include "host/cli/command.h"
#include "host/cli/command_files.h"
#include "host/cli/common_options.h"
#include "host/cli/failure_keys.h"
#include "host/cli/image_output.h"
#include "host/cockpit/variable_names.h"
#include "host/cli/option_values.h"
#include "host/cli/panel_source.h"

namespace {

// The arguments as typed. RunRender parses them into lists of the same order, so entry i of its
// parsed settings still belongs to sets[i], which the later messages and the name lookup rely on.
struct RenderOptions {
    std::string source, output, gauges;
    std::vector<std::string> sets, failures, clicks;
    BackendChoice backend = BackendChoice::kByFile;
    HostChoices host;
};

bool ReactsTo(const Panel& panel, uint32_t key) { return panel.catalogue().failure_keys().count(key) > 0; }

// Checks in two stages. Whatever can be judged from the text alone is judged before OpenPanel, so
// a mistyped argument costs no module loading; keys, click points and raw variable ids need the
// loaded panel and are checked after it. Nothing is applied to the panel until every check has
// passed. Usage mistakes are thrown, while failures of the work itself go through Failure.
int RunRender(const CLI::App& parser, const RenderOptions& o) {
    RefuseExtras(parser);
    if (o.output.empty()) throw UsageError("render needs -o PNG (or .jpg)");
    if (!IsOfferedImagePath(o.output))
        throw UsageError("cannot write '" + o.output + "': the formats offered are " + OfferedImageFormats());
    std::vector<std::pair<uint32_t, double>> sets;
    for (const std::string& s : o.sets) sets.push_back(ParseSetting(s));
    std::vector<uint32_t> keys;
    for (const std::string& k : o.failures) keys.push_back(ParseFailureKey(k));
    std::vector<std::pair<int, int>> clicks;
    for (const std::string& c : o.clicks) clicks.push_back(ParseClick(c));
    RequireNamedPaths({o.source, o.gauges});
    RefuseInputAsOutput(o.output, PanelInputs(o.source, o.gauges));

    std::string error;
    std::unique_ptr<Panel> panel = OpenPanel(o.source, o.gauges, o.backend, &error, o.host);
    if (!panel) return Failure(error);
    for (uint32_t key : keys)
        if (!ReactsTo(*panel, key))
            throw UsageError("no gauge on this panel reacts to failure key " + std::to_string(key) + " (" +
                             FailureKeysOf(*panel) + ")");
    // The frame surface exists as soon as the panel is open, before any Step, so its size can
    // bound the clicks. Valid points run from 0 to size - 1: on a panel 200 wide, x = 199 passes
    // and x = 200 is refused.
    const int width = cairo_image_surface_get_width(panel->frame());
    const int height = cairo_image_surface_get_height(panel->frame());
    for (const auto& c : clicks)
        if (c.first >= width || c.second >= height)
            throw UsageError("click " + std::to_string(c.first) + ":" + std::to_string(c.second) +
                             " lies outside the " + std::to_string(width) + " x " + std::to_string(height) +
                             " panel");
    // A raw id must be one a loaded module uses; a name always is the table's.
    for (size_t i = 0; i < sets.size(); ++i) {
        // The part before '=' is looked up as a name: for "airspeed=250" that is "airspeed". Only
        // text that is no known name goes on to the check against the ids in the catalogue.
        if (FindVariable(o.sets[i].substr(0, o.sets[i].find('='))) != nullptr) continue;
        const std::string problem = UnusedIdProblem(sets[i].first, panel->catalogue().variables());
        if (!problem.empty()) throw UsageError("--set " + o.sets[i] + ": " + problem);
    }
    // Settings come before clicks because a click adds its delta to the variable's current value:
    // with a variable set to 100 and a delta of 5, the frame shows 105. In the other order the
    // setting would overwrite the click.
    for (const auto& s : sets) panel->variables().Set(s.first, s.second);
    for (uint32_t key : keys) panel->SetFailure(key, true);
    for (const auto& c : clicks) {
        PanelClick click = panel->Click(c.first, c.second);
        if (click.hit.in_area)
            std::printf("click %d:%d: event 0x%X\n", c.first, c.second, click.hit.event_id);
        else
            std::printf("click %d:%d: no area\n", c.first, c.second);
    }
    // Twice: a gauge whose callback reads another element's angle sees this frame's.
    if (!panel->Step() || !panel->Step()) return Failure(panel->error());
    if (!SaveImage(panel->frame(), o.output, &error)) return Failure(error);
    std::printf("wrote %s\n", o.output.c_str());
    return 0;
}

}  // namespace

Command AddRenderCommand(CLI::App& panelhost) {
    // The options are bound to the fields of this object by address and filled in when the command
    // line is parsed, after this function has returned. The lambda's copy of the shared_ptr keeps
    // them alive until the command runs.
    auto o = std::make_shared<RenderOptions>();
    CLI::App* render = panelhost.add_subcommand(
        "render", "Draw one frame of a layout, a module or (without either) the built-in panel: the dial and both "
                  "lamps.");
    render->add_option("LAYOUT|MODULE", o->source, "a layout file or one module; default: the built-in panel");
    render->add_option("-o,--output", o->output, "the picture to write: .png (default) or .jpg")
        ->type_name("FILE");
    // One value per --set, though the option may be repeated. Otherwise a vector option would also
    // swallow the words after it, such as the layout path in "--set mach=0.9 my.layout".
    render->add_option("--set", o->sets, "set a host variable: by name in its unit, or by id in host units")
        ->type_name("VAR=VALUE")
        ->allow_extra_args(false);
    render->add_option("--fail", o->failures, "raise a failure key (see the keys below)")->type_name("KEY")->allow_extra_args(false);
    render->add_option("--click", o->clicks, "click at a panel point after setting the variables")
        ->type_name("X:Y")
        ->allow_extra_args(false);
    AddBackendOption(render, &o->backend);
    AddHostOption(render, &o->host);
    AddGaugesOption(render, &o->gauges);
    render->footer(BuiltInFailureKeyHelp() +
                   "\nexamples:\n  panelhost render --set airspeed=250 --set mach=0.9 --set power=1 -o panel.png\n"
                   "  panelhost render --fail 6 --set airspeed=300 -o held.jpg");
    return {render, [render, o] { return RunRender(*render, *o); }};
}
