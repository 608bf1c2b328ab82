// `panelhost info MODULE...`: each module's records, as text or JSON.
#include <cstdio>
#include <memory>

#include "host/cli/cli_messages.h"
#include "host/cli/command.h"
#include "host/cli/command_files.h"
#include "host/cli/common_options.h"
#include "host/cli/module_info.h"
#include "host/cockpit/panel.h"

namespace {

// The option values that the parser fills in and RunInfo later reads.
struct InfoOptions {
    std::vector<std::string> modules;
    BackendChoice backend = BackendChoice::kByFile;
    bool json = false;
};

// Usage mistakes throw before any module is opened. After that a module that fails to open sets
// the status, and later successes do not clear it, so one bad path among good ones still gives a
// failing exit.
int RunInfo(const CLI::App& parser, const InfoOptions& o) {
    RefuseExtras(parser);
    if (o.modules.empty()) throw UsageError("info needs at least one MODULE");
    RequireNamedPaths(o.modules);
    nlohmann::json described = nlohmann::json::array();
    std::string text;
    int status = 0;
    for (const std::string& path : o.modules) {
        std::string error;
        std::unique_ptr<Panel> panel = Panel::Open(SingleModuleLayout(path), o.backend, &error);
        if (!panel) {
            status = Failure(error);  // the other modules are still described
            continue;
        }
        WarnAbout(*panel);
        nlohmann::json d = DescribeGauge(*panel, 0);
        // GaugeText ends with a newline, so the extra one leaves a blank line between modules.
        text += (text.empty() ? "" : "\n") + GaugeText(d);
        described.push_back(d);
    }
    // Printed after the loop so that JSON output is a single object; if no module opened,
    // "modules" is an empty array.
    if (o.json)
        std::printf("%s\n", nlohmann::json{{"modules", described}}.dump(2).c_str());
    else
        std::fputs(text.c_str(), stdout);
    return status;
}

}  // namespace

Command AddInfoCommand(CLI::App& panelhost) {
    // CLI11 keeps references to these fields and writes them during parsing, after this function
    // has returned. The lambda's copy of the shared pointer keeps them alive until then.
    auto o = std::make_shared<InfoOptions>();
    CLI::App* info = panelhost.add_subcommand(
        "info", "Print each module's records: variables with units, elements with bitmaps, calibration, "
                "failure keys and actions, mouse areas, version strings and sounds.");
    info->add_option("MODULE", o->modules, "gauge module files (.gau, native or PE32)");
    AddBackendOption(info, &o->backend);
    info->add_flag("--json", o->json, "print one JSON object (shape in the README)");
    info->footer("example:\n  panelhost info build/native/gauges/TVK_speed.dial.gau build/native/gauges/TVK_lamp.press.gau");
    return {info, [info, o] { return RunInfo(*info, *o); }};
}
