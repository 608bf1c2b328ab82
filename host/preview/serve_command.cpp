#include "host/preview/serve_command.h"

#include <cstdio>

#include "host/backend/call_stop.h"
#include "host/preview/host_preview_panel.h"
#include "host/preview/request_parsing.h"
#include "host/preview/serve_preview.h"
#include "host/preview/stop_signals.h"

bool IsLoopbackAddress(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

int ServeCommand(const PanelLayout& layout, BackendChoice backend, const ServeSettings& settings) {
    // A stop signal ends the module call in progress, wherever it hangs.
    TakeStopSignals(StopModuleCalls);
    PreviewOptions options;
    options.render_args = settings.render_args;
    // Comparing opens whatever module file the page names, and a native
    // module runs as code: only a preview this machine alone reaches offers it.
    if (settings.listen.empty() || IsLoopbackAddress(settings.listen)) options.compare_program = settings.program;
    options.compare_side_a = settings.compare_side_a;
    options.compare_suggestions = settings.compare_suggestions;
    if (!settings.listen.empty()) {
        options.address = settings.listen;
        if (!IsLoopbackAddress(settings.listen))
            std::fprintf(stderr,
                         "panelhost: warning: listening on %s, not only on this machine: the access key travels "
                         "unencrypted, so anyone who can watch the network can take it to watch the panel, change "
                         "its variables and make it reload its modules (comparing with another version is off)\n",
                         settings.listen.c_str());
    }
    if (!settings.port_text.empty()) {
        int64_t port = 0;
        std::string error;
        if (!ParseInteger(settings.port_text, 0, 65535, &port, &error)) {
            std::fprintf(stderr, "panelhost: port %s (0 picks a free one)\nTry 'panelhost --help'.\n", error.c_str());
            return 2;
        }
        options.port = static_cast<int>(port);
    }
    std::string error;
    // The panel updates at its host's rate.
    options.frames_per_second = settings.host.update_rate;
    std::unique_ptr<HostPreviewPanel> panel =
        HostPreviewPanel::Open(layout, backend, &error, settings.layout_file, settings.host);
    if (!panel) {
        std::fprintf(stderr, "panelhost: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& warning : panel->Warnings())
        std::fprintf(stderr, "panelhost: warning: %s\n", warning.c_str());
    if (!settings.scenario_path.empty()) {
        std::vector<std::string> messages;
        if (!panel->LoadScenarioFile(settings.scenario_path, &messages, &error)) {
            std::fprintf(stderr, "panelhost: %s\n", error.c_str());
            return 1;
        }
        for (const std::string& message : messages) std::fprintf(stderr, "panelhost: %s\n", message.c_str());
    }
    const int status = ServePreview(panel.get(), options);
    // The server has stopped; the modules may be called again to shut down.
    ResumeModuleCalls();
    return status;
}
