#include "host/preview/serve_preview.h"

#include <cstdio>
#include <string>

#include "host/preview/access_key.h"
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
    // A wildcard address is not one a browser can open, and "localhost" is
    // served on 127.0.0.1: name loopback then.
    const std::string& address = options.address;
    const std::string shown = address == "0.0.0.0" || address == "::" || address == "localhost" ? "127.0.0.1"
                              : address.find(':') != std::string::npos                         ? "[" + address + "]"
                                                                                               : address;
    // The address carries the access key: it is printed here alone, for
    // whoever started the preview.
    std::printf("Preview at http://%s:%d/?%s=%s (Ctrl-C stops it)\n", shown.c_str(), server.port(),
                kAccessKeyParameter, server.access_key().c_str());
    std::fflush(stdout);
    WaitForStopSignal();
    server.Stop();
    return 0;
}
