/*
 * Decides which panel a command works on and opens it. BuildLayout turns the source into a layout,
 * choosing between a single module, a layout file and the built-in panel, and OpenPanel opens the
 * result and reports its warnings.
 */
#include "host/cli/panel_source.h"

#include "host/cli/cli_messages.h"
#include "host/cli/program_files.h"

bool LooksLikeModule(const std::string& path) {
    ModuleFileKind kind;
    // When the file's kind cannot be read, the name decides: "a.gau" counts as a module, a bare
    // ".gau" does not.
    if (!ReadModuleFileKind(path, &kind)) return path.size() > 4 && path.compare(path.size() - 4, 4, ".gau") == 0;
    return kind != ModuleFileKind::kOther;
}

bool BuildLayout(const std::string& source, const std::string& gauges, PanelLayout* layout, std::string* error) {
    if (!source.empty()) {
        if (LooksLikeModule(source)) {
            *layout = SingleModuleLayout(source);
            return true;
        }
        return ReadLayoutFile(source, layout, error);
    }
    // A folder given by the caller is used as it stands; the search runs only when none was given.
    std::string folder = gauges;
    if (folder.empty()) {
        std::string looked_in;
        folder = FindGaugeFolder(&looked_in);
        if (folder.empty()) {
            *error = "cannot find the built-in panel's modules (looked in " + looked_in +
                     "); give their folder with --gauges DIR";
            return false;
        }
    }
    *layout = DefaultLayout(folder);
    return true;
}

std::unique_ptr<Panel> OpenPanel(const std::string& source, const std::string& gauges, BackendChoice backend,
                                 std::string* error, const HostChoices& host) {
    PanelLayout layout;
    if (!BuildLayout(source, gauges, &layout, error)) return nullptr;
    std::unique_ptr<Panel> panel = Panel::Open(layout, backend, error, host);
    // The hint is added only for the built-in panel, since --gauges has no effect on a named
    // source.
    if (!panel && source.empty()) *error += " (give the built-in panel's modules with --gauges DIR)";
    if (panel) WarnAbout(*panel);
    return panel;
}
