#include "host/preview/serve_command.h"

#include <cstdio>

#include "host/preview/host_preview_panel.h"
#include "host/preview/request_parsing.h"
#include "host/preview/serve_preview.h"

bool IsLoopbackAddress(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

int ServeCommand(const PanelLayout& layout, BackendChoice backend, const std::string& port_text,
                 const std::string& listen) {
    PreviewOptions options;
    if (!listen.empty()) {
        options.address = listen;
        if (!IsLoopbackAddress(listen))
            std::fprintf(stderr,
                         "panelhost: warning: listening on %s, not only on this machine: anyone who can reach the "
                         "port can watch the panel, change its variables and make it reload its modules\n",
                         listen.c_str());
    }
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
    std::unique_ptr<HostPreviewPanel> panel = HostPreviewPanel::Open(layout, backend, &error);
    if (!panel) {
        std::fprintf(stderr, "panelhost: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& warning : panel->Warnings())
        std::fprintf(stderr, "panelhost: warning: %s\n", warning.c_str());
    return ServePreview(panel.get(), options);
}
