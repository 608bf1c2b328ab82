// Serves the preview page over the fake panel, for the browser tests and the
// benchmark while they run without the host core's modules.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_panel.h"
#include "host/preview/serve_preview.h"

int main(int argc, char** argv) {
    PreviewOptions options;
    std::string module;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            options.port = std::atoi(argv[++i]);
        } else if (arg == "--module" && i + 1 < argc) {
            module = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s --module FILE [--port N]\n", argv[0]);
            return 2;
        }
    }
    FakePanel panel(module);
    if (!panel.loaded()) {
        std::fprintf(stderr, "%s\n", panel.load_error().c_str());
        return 1;
    }
    return ServePreview(&panel, options);
}
