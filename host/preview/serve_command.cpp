#include "host/preview/serve_command.h"

#include <cstdio>

#include "host/preview/host_preview_panel.h"
#include "host/preview/request_parsing.h"
#include "host/preview/serve_preview.h"

int ServeCommand(const PanelLayout& layout, BackendChoice backend, const std::string& port_text,
                 const std::string& scenario_path, const std::vector<std::string>& render_args,
                 const std::string& layout_file) {
    PreviewOptions options;
    options.render_args = render_args;
    if (!port_text.empty()) {
        int64_t port = 0;
        std::string error;
        if (!ParseInteger(port_text, 0, 65535, &port, &error)) {
            std::fprintf(stderr, "panelhost: port %s (0 picks a free one)\nTry 'panelhost --help'.\n", error.c_str());
            return 2;
        }
        options.port = static_cast<int>(port);
    }
    std::string error;
    std::unique_ptr<HostPreviewPanel> panel = HostPreviewPanel::Open(layout, backend, &error, layout_file);
    if (!panel) {
        std::fprintf(stderr, "panelhost: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& warning : panel->Warnings())
        std::fprintf(stderr, "panelhost: warning: %s\n", warning.c_str());
    if (!scenario_path.empty()) {
        std::vector<std::string> warnings;
        if (!panel->LoadScenarioFile(scenario_path, &warnings, &error)) {
            std::fprintf(stderr, "panelhost: %s\n", error.c_str());
            return 1;
        }
        for (const std::string& warning : warnings) std::fprintf(stderr, "panelhost: warning: %s\n", warning.c_str());
    }
    return ServePreview(panel.get(), options);
}
