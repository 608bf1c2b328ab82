// `panelhost serve [LAYOUT]`: opens the panel and serves its live preview.
#pragma once

#include <string>

#include "host/loading/module_loader.h"
#include "host/cockpit/panel_layout.h"

// `port_text` empty for the default port; `listen` empty for loopback. The
// exit status: 0 after Ctrl-C, 1 when the panel or the server cannot start,
// 2 for a bad port.
int ServeCommand(const PanelLayout& layout, BackendChoice backend, const std::string& port_text,
                 const std::string& listen = "");

// Whether an address to listen on reaches this machine only.
bool IsLoopbackAddress(const std::string& address);
