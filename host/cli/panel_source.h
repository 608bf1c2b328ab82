// The panel a command draws: the built-in panel, one module or a layout file.
#pragma once

#include <memory>
#include <string>

#include "host/cockpit/panel.h"
#include "host/cockpit/panel_layout.h"
#include "host/loading/module_loader.h"

// The layout a command draws: the built-in panel when `source` is empty
// (its modules from `gauges`, else found beside panelhost), one module, or a
// layout file. Opens it; null with a message (mentioning --gauges when the
// built-in modules are missing) on failure.
// `host`: the choices the host makes where the gauges leave them open.
std::unique_ptr<Panel> OpenPanel(const std::string& source, const std::string& gauges, BackendChoice backend,
                                 std::string* error, const HostChoices& host = HostChoices());
// Whether a source names a module file (else a layout file).
bool LooksLikeModule(const std::string& path);
// The layout alone, for commands that open it themselves.
bool BuildLayout(const std::string& source, const std::string& gauges, PanelLayout* layout, std::string* error);
