// Where this program and the gauges built with it are, and its version.
#pragma once

#include <string>

// "1.0.0 (git describe)" when the build knew its commit, else "1.0.0".
std::string VersionText();

// This program's own file, for running it again as a child.
std::string ProgramPath();

// The built-in panel's modules: beside panelhost in the build tree, or where
// `cmake --install` put them. Empty, with the places looked in, when neither.
std::string FindGaugeFolder(std::string* looked_in);
// The win32 build of the built-in gauges (PE32 modules for --backend pe),
// in the build tree or the delivery folder; empty when neither is there.
std::string FindWin32GaugeFolder();
