/*
 * Checks a command's paths before its work begins. The Require and Refuse functions turn a failed
 * check into a thrown UsageError, so a caller that gets past them can go on; PanelInputs gathers
 * the files that must not be written over.
 */
#include "host/cli/command_files.h"

#include <filesystem>

#include "host/cli/command.h"
#include "host/cli/panel_source.h"
#include "host/flight/output_check.h"

std::vector<std::string> PanelInputs(const std::string& source, const std::string& gauges) {
    std::vector<std::string> inputs;
    if (!source.empty()) inputs.push_back(source);
    PanelLayout layout;
    std::string ignored;
    // A layout that cannot be built adds no modules, but a named source stays in the list.
    if (BuildLayout(source, gauges, &layout, &ignored))
        for (const GaugePlacement& gauge : layout.gauges) inputs.push_back(gauge.path);
    return inputs;
}

void RequireNamedPaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::error_code failed;
        // An empty path is an option that was not given, so it is skipped. A path that cannot be
        // queried counts as missing.
        if (!path.empty() && !std::filesystem::exists(path, failed))
            throw UsageError(path + ": no such file or folder");
    }
}

void RefuseInputAsOutput(const std::string& output, const std::vector<std::string>& inputs) {
    std::string error;
    if (!IsNoInput(output, inputs, &error)) throw UsageError(error);
}

void RequireWritableOutput(const std::string& output, const std::string& what,
                           const std::vector<std::string>& inputs) {
    RefuseInputAsOutput(output, inputs);
    std::string error;
    if (!CanWriteOutput(output, what, &error)) throw UsageError(error);
}

void RequireFlightFolder(const std::string& folder, const std::vector<std::string>& inputs) {
    std::string error;
    if (!CheckFlightOutputs(folder, inputs, &error)) throw UsageError(error);
}
