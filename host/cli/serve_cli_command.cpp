// `panelhost serve`: the live preview of a panel in the browser.
#include <filesystem>
#include <memory>

#include "host/cli/cli_messages.h"
#include "host/cli/command.h"
#include "host/cli/command_files.h"
#include "host/cli/common_options.h"
#include "host/cli/panel_source.h"
#include "host/cli/program_files.h"
#include "host/preview/serve_command.h"

namespace {

// Filled by the parser through the addresses bound in AddServeCommand. The port stays text here
// and is handed on as text.
struct ServeOptions {
    std::string source, gauges, port, listen, scenario;
    BackendChoice backend = BackendChoice::kByFile;
    HostChoices host;
};

// How `panelhost compare` names the panel this preview runs.
std::vector<std::string> CompareSideA(const ServeOptions& o) {
    // Paths are made absolute so that the arguments still name the same files from another working
    // directory. Started in /work with --gauges g and no layout, the result is builtin, --gauges,
    // /work/g.
    std::vector<std::string> side = {o.source.empty() ? "builtin" : std::filesystem::absolute(o.source).string()};
    if (!o.gauges.empty()) side.insert(side.end(), {"--gauges", std::filesystem::absolute(o.gauges).string()});
    // The backend is named only when one was asked for; otherwise it stays open, to be chosen by
    // file.
    if (o.backend != BackendChoice::kByFile)
        side.insert(side.end(), {"--backend-a", o.backend == BackendChoice::kNative ? "native" : "pe"});
    // Both sides fly on the host the preview started on.
    for (const std::string& choice : NonDefaultChoices(o.host))
        side.insert(side.end(), {"--host-a", choice, "--host-b", choice});
    return side;
}

// The win32 build beside the native one: the built-in panel against the
// win32 gauges, or one module against its win32 namesake.
std::vector<CompareSuggestion> CompareSuggestions(const ServeOptions& o) {
    const std::string win32 = FindWin32GaugeFolder();
    // A preview already on the pe backend gets no suggestion, since the other side would run on
    // that backend too.
    if (win32.empty() || o.backend == BackendChoice::kPe) return {};
    // With --gauges and no source, neither this case nor the next applies and the list stays
    // empty, as it does for a layout file.
    if (o.source.empty() && o.gauges.empty()) return {{"the win32 build (emulated CPU)", win32, "pe"}};
    if (!o.source.empty() && LooksLikeModule(o.source)) {
        // The twin is matched by file name alone: out/a.gau is paired with a.gau in the win32
        // folder, and suggested only if that file exists.
        const std::string twin = win32 + "/" + std::filesystem::path(o.source).filename().string();
        if (std::filesystem::exists(twin)) return {{"its win32 build (emulated CPU)", twin, "pe"}};
    }
    return {};
}

// Builds the layout first, so that a bad source or gauge folder ends the command before
// ServeCommand is called. The rest only translates the options into ServeSettings; the panel
// itself is not opened here.
int RunServe(const CLI::App& parser, const ServeOptions& o) {
    RefuseExtras(parser);
    RequireNamedPaths({o.source, o.gauges, o.scenario});
    std::string error;
    PanelLayout layout;
    if (!BuildLayout(o.source, o.gauges, &layout, &error)) return Failure(error);
    ServeSettings settings;
    settings.port_text = o.port;
    settings.listen = o.listen;
    settings.scenario_path = o.scenario;
    // These arguments repeat the panel's source as it was typed, so unlike those of CompareSideA
    // they depend on the working directory staying the same.
    if (!o.source.empty()) settings.render_args.push_back(o.source);
    if (!o.gauges.empty()) settings.render_args.insert(settings.render_args.end(), {"--gauges", o.gauges});
    // Set only when the source is a layout file; a single module and the built-in panel both leave
    // it empty.
    settings.layout_file = !o.source.empty() && !LooksLikeModule(o.source) ? o.source : "";
    settings.program = ProgramPath();
    settings.compare_side_a = CompareSideA(o);
    settings.compare_suggestions = CompareSuggestions(o);
    settings.host = o.host;
    return ServeCommand(layout, o.backend, settings);
}

}  // namespace

Command AddServeCommand(CLI::App& panelhost) {
    // Shared with the returned lambda, because the parser writes into these fields after this
    // function has returned and RunServe reads them later still.
    auto o = std::make_shared<ServeOptions>();
    CLI::App* serve = panelhost.add_subcommand(
        "serve", "Live preview in the browser at the address it prints, http://127.0.0.1:PORT/?token=KEY: the "
                 "key, new at each start, lets in only you (127.0.0.1 only unless --listen widens it), "
                 "reloading changed modules.");
    serve->add_option("LAYOUT|MODULE", o->source, "a layout file or one module; default: the built-in panel");
    serve->add_option("--port", o->port, "the port to listen on, 0 to 65535 (0 picks a free one; default 8098)")
        ->type_name("N");
    serve->add_option("--listen", o->listen,
                      "the address to listen on (default 127.0.0.1; localhost is the same); another address lets other machines drive "
                      "the panel, with a warning")
        ->type_name("ADDRESS");
    serve->add_option("--scenario", o->scenario,
                      "a scenario CSV or recorded log for the page's player, any length (default: the built-in flight)")
        ->type_name("FILE");
    AddBackendOption(serve, &o->backend);
    AddGaugesOption(serve, &o->gauges);
    AddHostOption(serve, &o->host, "--host", "the preview's panel");
    serve->footer("examples:\n  panelhost serve\n  panelhost serve host/examples/panel.layout --port 8100\n"
                 "  panelhost serve --scenario host/examples/recorded.csv\n"
                 "  panelhost serve --host update-rate=60");
    return {serve, [serve, o] { return RunServe(*serve, *o); }};
}
