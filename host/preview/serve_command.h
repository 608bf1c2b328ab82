// `panelhost serve [LAYOUT]`: opens the panel and serves its live preview.
#pragma once

#include <string>
#include <vector>

#include "host/loading/module_loader.h"
#include "host/cockpit/panel_layout.h"

// `port_text` empty for the default port; `scenario_path` empty for the
// built-in flight; `render_args` name the panel to `panelhost render`;
// `layout_file` is watched and the panel placed anew when it changes. The exit status: 0 after Ctrl-C, 1 when the panel, the
// scenario or the server cannot start, 2 for a bad port.
int ServeCommand(const PanelLayout& layout, BackendChoice backend, const std::string& port_text,
                 const std::string& scenario_path = "", const std::vector<std::string>& render_args = {},
                 const std::string& layout_file = "");
