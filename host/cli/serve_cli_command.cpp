// `panelhost serve`: the live preview of a panel in the browser.
#include <memory>

#include "host/cli/cli_support.h"
#include "host/cli/command.h"
#include "host/preview/serve_command.h"

namespace {

struct ServeOptions {
    std::string source, gauges, port, listen, scenario;
    BackendChoice backend = BackendChoice::kByFile;
};

int RunServe(const CLI::App& parser, const ServeOptions& o) {
    RefuseExtras(parser);
    std::string error;
    PanelLayout layout;
    if (!BuildLayout(o.source, o.gauges, &layout, &error)) return Failure(error);
    ServeSettings settings;
    settings.port_text = o.port;
    settings.listen = o.listen;
    settings.scenario_path = o.scenario;
    if (!o.source.empty()) settings.render_args.push_back(o.source);
    if (!o.gauges.empty()) settings.render_args.insert(settings.render_args.end(), {"--gauges", o.gauges});
    settings.layout_file = !o.source.empty() && !LooksLikeModule(o.source) ? o.source : "";
    return ServeCommand(layout, o.backend, settings);
}

}  // namespace

Command AddServeCommand(CLI::App& panelhost) {
    auto o = std::make_shared<ServeOptions>();
    CLI::App* serve = panelhost.add_subcommand(
        "serve", "Live preview in the browser at http://127.0.0.1:PORT/ (127.0.0.1 only unless --listen widens it), "
                 "reloading changed modules.");
    serve->add_option("LAYOUT|MODULE", o->source, "a layout file or one module; default: the built-in panel");
    serve->add_option("--port", o->port, "the port to listen on, 0 to 65535 (0 picks a free one; default 8098)")
        ->type_name("N");
    serve->add_option("--listen", o->listen,
                      "the address to listen on (default 127.0.0.1); another address lets other machines drive "
                      "the panel, with a warning")
        ->type_name("ADDRESS");
    serve->add_option("--scenario", o->scenario,
                      "a scenario CSV or recorded log for the page's player, any length (default: the built-in flight)")
        ->type_name("FILE");
    AddBackendOption(serve, &o->backend);
    AddGaugesOption(serve, &o->gauges);
    serve->footer("examples:\n  panelhost serve\n  panelhost serve host/examples/panel.layout --port 8100\n"
                 "  panelhost serve --scenario flight.csv");
    return {serve, [serve, o] { return RunServe(*serve, *o); }};
}
