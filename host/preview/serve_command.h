// `panelhost serve [LAYOUT]`: opens the panel and serves its live preview.
#pragma once

#include <string>
#include <vector>

#include "host/loading/module_loader.h"
#include "host/preview/compare_runner.h"
#include "host/cockpit/panel_layout.h"
#include "host/elements/host_choices.h"

struct ServeSettings {
    std::string port_text;                 // empty: the default port
    std::string listen;                    // empty: loopback only
    std::string scenario_path;             // empty: the built-in flight
    std::vector<std::string> render_args;  // how `panelhost render` names this panel
    std::string layout_file;               // watched; the panel is placed anew when it changes
    // For the page's comparisons: panelhost itself, how `panelhost compare`
    // names this panel (side A), and second versions worth offering.
    std::string program;
    std::vector<std::string> compare_side_a;
    std::vector<CompareSuggestion> compare_suggestions;
    HostChoices host;                      // the host the panel runs on, until the page changes it
};

// The exit status: 0 after Ctrl-C, 1 when the panel, the scenario or the
// server cannot start, 2 for a bad port.
int ServeCommand(const PanelLayout& layout, BackendChoice backend, const ServeSettings& settings);

// Whether an address to listen on reaches this machine only.
bool IsLoopbackAddress(const std::string& address);
