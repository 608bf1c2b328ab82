// Options several commands share, and the refusal of arguments a command
// does not take.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "host/elements/host_choices.h"
#include "host/loading/module_loader.h"

// --backend native|pe (or another option name), checked as it is parsed.
void AddBackendOption(CLI::App* command, BackendChoice* backend, const std::string& name = "--backend",
                      const std::string& of = "each file");
// --host CHOICE=VALUE (or another option name), repeatable, each setting
// checked as it is parsed; `whose` names the panel it sets ("the panel").
void AddHostOption(CLI::App* command, HostChoices* host, const std::string& name = "--host",
                   const std::string& whose = "the panel");
// --gauges DIR: where the built-in panel's modules are.
void AddGaugesOption(CLI::App* command, std::string* folder);

// Throws UsageError for arguments the command does not take, suggesting
// the option meant. Every command calls it first.
void RefuseExtras(const CLI::App& command);
