// `panelhost serve`: the live preview of a panel in the browser.
#include <memory>

#include "host/cli/cli_support.h"
#include "host/cli/command.h"
#include "host/preview/serve_command.h"

namespace {

struct ServeOptions {
    std::string source, gauges, port, listen;
    BackendChoice backend = BackendChoice::kByFile;
};

int RunServe(const CLI::App& parser, const ServeOptions& o) {
    RefuseExtras(parser);
    std::string error;
    PanelLayout layout;
    if (!BuildLayout(o.source, o.gauges, &layout, &error)) return Failure(error);
    return ServeCommand(layout, o.backend, o.port, o.listen);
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
    AddBackendOption(serve, &o->backend);
    AddGaugesOption(serve, &o->gauges);
    serve->footer("examples:\n  panelhost serve\n  panelhost serve host/examples/panel.layout --port 8100");
    return {serve, [serve, o] { return RunServe(*serve, *o); }};
}
