// What the panelhost commands share: common options, option text turned into
// checked values, the built-in panel's modules and the help texts.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/cockpit/panel.h"
#include "host/loading/module_loader.h"

// "1.0.0 (git describe)" when the build knew its commit, else "1.0.0".
std::string VersionText();

// Messages on stderr; Failure returns exit status 1.
int Failure(const std::string& message);
void Warn(const std::string& message);
// What the panel noticed while loading its modules (a renamed module, say).
void WarnAbout(const Panel& panel);

// --backend native|pe (or another option name), checked as it is parsed.
void AddBackendOption(CLI::App* command, BackendChoice* backend, const std::string& name = "--backend",
                      const std::string& of = "each file");
// --gauges DIR: where the built-in panel's modules are.
void AddGaugesOption(CLI::App* command, std::string* folder);

// Throws UsageError for arguments the command does not take, suggesting
// the option meant. Every command calls it first.
void RefuseExtras(const CLI::App& command);

// The layout a command draws: the built-in panel when `source` is empty
// (its modules from `gauges`, else found beside panelhost), one module, or a
// layout file. Opens it; null with a message (mentioning --gauges when the
// built-in modules are missing) on failure.
std::unique_ptr<Panel> OpenPanel(const std::string& source, const std::string& gauges, BackendChoice backend,
                                 std::string* error);
// Whether a source names a module file (else a layout file).
bool LooksLikeModule(const std::string& path);
// The layout alone, for commands that open it themselves.
bool BuildLayout(const std::string& source, const std::string& gauges, PanelLayout* layout, std::string* error);

// --set NAME=VALUE: the variable id and raw value; throws UsageError for an
// unknown name (with a suggestion), a bad number or a value out of range.
std::pair<uint32_t, double> ParseSetting(const std::string& text);
// --fail KEY: a positive number.
uint32_t ParseFailureKey(const std::string& text);
// --click X:Y in panel pixels.
std::pair<int, int> ParseClick(const std::string& text);

// This program's own file, for running it again as a child.
std::string ProgramPath();
// The win32 build of the built-in gauges (PE32 modules for --backend pe),
// in the build tree or the delivery folder; empty when neither is there.
std::string FindWin32GaugeFolder();

// The failure keys the panel's gauges react to, each with what it does.
std::string FailureKeysOf(Panel& panel);
// The built-in modules' failure keys and their actions, for the help.
std::string BuiltInFailureKeyHelp();
