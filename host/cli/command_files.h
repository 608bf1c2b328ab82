// The files a command reads and writes, checked before it starts its work:
// no output is one of its inputs, and an output that cannot be written is
// refused before a flight rather than after it.
#pragma once

#include <string>
#include <vector>

// The files a panel source reads: the layout file or module, and the
// modules the layout places (the built-in panel's when `source` is empty).
// Only what can be read now: opening the panel says what is wrong.
std::vector<std::string> PanelInputs(const std::string& source, const std::string& gauges);

// Throws UsageError when a path the command line names (the layout file or
// module, the gauge folder) does not exist: a command line naming something
// unusable exits 2, as every usage error does.
void RequireNamedPaths(const std::vector<std::string>& paths);

// Throws UsageError when `output` is one of `inputs`.
void RefuseInputAsOutput(const std::string& output, const std::vector<std::string>& inputs);
// Throws UsageError when `output` cannot be written as `what` or is one of `inputs`.
void RequireWritableOutput(const std::string& output, const std::string& what,
                           const std::vector<std::string>& inputs);
// Throws UsageError when a file a flight writes into `folder` cannot be
// written or is one of `inputs`.
void RequireFlightFolder(const std::string& folder, const std::vector<std::string>& inputs);
