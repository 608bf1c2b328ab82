// Runs the preview until the user stops it (Ctrl-C or SIGTERM); what
// `panelhost serve` calls once its panel is loaded.
#pragma once

#include "host/preview/preview_panel.h"
#include "host/preview/preview_server.h"

// Prints the page's address, serves until a signal arrives; 0 on a clean
// stop, 1 (after printing why) when the server cannot start.
int ServePreview(PreviewPanel* panel, const PreviewOptions& options);
