#include "host/preview/serve_preview.h"

#include <cstdio>
#include <string>

#include "host/preview/stop_signals.h"

int ServePreview(PreviewPanel* panel, const PreviewOptions& options) {
    // Taken on a thread of their own, before the server starts any: this
    // thread waits for them and shuts down in order.
    TakeStopSignals();

    PreviewServer server(panel, options);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "panelhost serve: %s\n", error.c_str());
        return 1;
    }
    // A wildcard address is not one a browser can open: name loopback then.
    const std::string& address = options.address;
    const std::string shown = address == "0.0.0.0" || address == "::" ? "127.0.0.1"
                              : address.find(':') != std::string::npos ? "[" + address + "]"
                                                                       : address;
    std::printf("Preview at http://%s:%d/ (Ctrl-C stops it)\n", shown.c_str(), server.port());
    std::fflush(stdout);
    WaitForStopSignal();
    server.Stop();
    return 0;
}
