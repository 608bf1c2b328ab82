// One panelhost command: its parser (a CLI11 subcommand, with its own help,
// options and example) and what runs it once the command line is parsed.
// A new command is one file defining Add<Name>Command, one line in the
// command list of panelhost_main.cpp and one in CMakeLists.txt.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>
#include <string>

#include "host/cli/cli_messages.h"

struct Command {
    CLI::App* parser = nullptr;
    std::function<int()> run;  // the exit status
};

Command AddInfoCommand(CLI::App& panelhost);
Command AddRenderCommand(CLI::App& panelhost);
Command AddFlyCommand(CLI::App& panelhost);
Command AddServeCommand(CLI::App& panelhost);
Command AddCheckCommand(CLI::App& panelhost);
Command AddCompareCommand(CLI::App& panelhost);
Command AddHostsCommand(CLI::App& panelhost);

// Input a command cannot use: its message goes to stderr, the exit status is 2.
// The message is kept printable from the start: what() is a C string, which
// a NUL quoted from a file would cut short.
struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& message) : std::runtime_error(Printable(message)) {}
};
