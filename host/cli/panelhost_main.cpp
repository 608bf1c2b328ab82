// panelhost: load gauge modules, show their records, render a panel, fly a
// scenario, preview it live. Usage errors go to stderr with exit status 2,
// failures with 1.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/cli_messages.h"
#include "host/cli/command.h"
#include "host/cli/failure_keys.h"
#include "host/cli/program_files.h"
#include "host/cockpit/suggest.h"
#include "host/cockpit/variable_names.h"

namespace {

// Every command, in the order the help lists them.
Command (*const kCommands[])(CLI::App&) = {AddInfoCommand, AddRenderCommand, AddFlyCommand, AddCheckCommand,
                                               AddCompareCommand, AddServeCommand, AddHostsCommand};

const char kSynopsis[] =
    "usage:\n"
    "  panelhost info MODULE... [--json]\n"
    "  panelhost render [LAYOUT|MODULE] [--set VAR=VALUE]... [--fail KEY]... [--click X:Y]... -o PNG|JPG\n"
    "  panelhost fly [SCENARIO.csv] -o DIR [--layout LAYOUT] [--json]\n"
    "  panelhost check CHECKS.csv [-o DIR] [--layout LAYOUT] [--junit FILE] [--json]\n"
    "  panelhost compare A B [SCENARIO.csv] [-o DIR] [--tolerance N] [--backend-a|-b native|pe] [--json]\n"
    "  panelhost serve [LAYOUT|MODULE] [--port N]\n"
    "  panelhost hosts [--json]     the choices --host CHOICE=VALUE takes\n"
    "  panelhost COMMAND --help     options and an example of one command\n";

const char kLayoutHelp[] =
    "layout file (one instruction per line, '#' comments, paths relative to the file):\n"
    "  panel WIDTH HEIGHT [#RRGGBB]    gauge PATH X Y    event ID VAR DELTA\n";

// The variable and failure key lists are produced by functions, so the footer is put together at
// run time and not kept as one constant.
std::string Footer() {
    return std::string("\n") + kSynopsis + "\nvariables (--set NAME=VALUE in the unit shown, or ID=VALUE in host units):\n" +
           VariableHelp() + "\n" + BuiltInFailureKeyHelp() + "\n" + kLayoutHelp;
}

// Returns the usage exit status, so callers can report and return in one statement.
int ReportUsage(const std::string& message, const std::string& help_of) {
    Warn(message);
    std::fprintf(stderr, "Try '%s --help'.\n", help_of.c_str());
    return 2;
}

// The command named by the first word that is not an option, when it is
// none of ours: refused with a suggestion before CLI11 sees it.
int CheckCommandName(const CLI::App& app, int argc, char** argv) {
    // Zero means "carry on with parsing"; any other result is an exit status that main returns at
    // once.
    if (argc < 2) return 0;
    // An option in first place is compared without its value, so "--verison=1" is looked up as
    // "--verison". Known ones return 0 and are left to CLI11.
    if (argv[1][0] == '-') {
        // Before a command only the program's own options stand.
        const std::string option = std::string(argv[1]).substr(0, std::string(argv[1]).find('='));
        const std::vector<std::string> ours = {"--help", "-h", "--version"};
        if (std::find(ours.begin(), ours.end(), option) != ours.end()) return 0;
        const std::string near = ClosestMatch(option, ours);
        return ReportUsage("unknown option " + option + (near.empty() ? "" : " (did you mean " + near + "?)"),
                           "panelhost");
    }
    std::vector<std::string> names;
    // Taken from the registered subcommands, so the message follows kCommands without a second
    // list to maintain.
    for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
    for (const std::string& name : names)
        if (name == argv[1]) return 0;
    std::string list;
    // Commas between names and "or" before the last: three names read "a, b or c".
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return ReportUsage("unknown command '" + std::string(argv[1]) + "' (expected " + list + ")" +
                          DidYouMean(argv[1], names),
                      "panelhost");
}

// "panelhost render" when render was given, for "Try '... --help'".
std::string HelpOf(const std::vector<Command>& commands) {
    // Stays plain "panelhost" when parsing failed before any command was recognised.
    std::string help_of = "panelhost";
    for (const Command& command : commands)
        if (command.parser->parsed()) help_of += " " + command.parser->get_name();
    return help_of;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("panelhost: loads gauge modules (native or PE32), shows their records, draws a panel, flies a "
                 "scenario and previews it live.",
                 "panelhost");
    app.set_version_flag("--version", "panelhost " + VersionText());
    app.footer(Footer());
    // Exactly one command must be given; CLI11 throws a ParseError otherwise.
    app.require_subcommand(1);
    std::vector<Command> commands;
    // Registration must be finished before CheckCommandName and parse, as both work from the
    // subcommands added here. It also fixes their order in the help.
    for (auto add : kCommands) {
        commands.push_back(add(app));
        commands.back().parser->allow_extras();  // refused by the command itself, with a suggestion
    }
    // Without arguments the full help goes to stderr with status 2, unlike --help, which prints to
    // stdout and succeeds.
    if (argc == 1) {
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    if (int status = CheckCommandName(app, argc, argv)) return status;
    // The order of the handlers matters: CLI11's help, version and argument mismatch exceptions
    // all derive from ParseError, so the general handler has to come after them.
    try {
        app.parse(argc, argv);
        // The command runs inside the try block, so a UsageError thrown while it checks its values
        // is reported just like a parsing error.
        for (const Command& command : commands)
            if (command.parser->parsed()) return command.run();
    } catch (const CLI::CallForHelp&) {
        // CLI11's help() passes on to the selected subcommand, so "panelhost render --help" shows
        // render's options.
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        // For this exception what() is the version text set above.
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ArgumentMismatch& e) {
        // "--output: 1 required FILE missing": said with the name as typed.
        const std::string what = e.what();
        const std::string option = what.substr(0, what.find(':'));
        // Falls back to the name in CLI11's message when no argument matches.
        std::string typed = option;
        for (const Command& command : commands) {
            if (!command.parser->parsed()) continue;
            const CLI::Option* found = command.parser->get_option_no_throw(option);
            // Starts after the program and command names. If the message says "--output" but the
            // user typed "-o", check_name matches the "-o" argument and that spelling is reported;
            // with several matches the last one wins.
            for (int i = 2; found && i < argc; ++i)
                if (found->check_name(argv[i])) typed = argv[i];
        }
        return ReportUsage("option " + typed + " needs a value", HelpOf(commands));
    } catch (const CLI::ParseError& e) {
        return ReportUsage(e.what(), HelpOf(commands));
    } catch (const UsageError& e) {
        return ReportUsage(e.what(), HelpOf(commands));
    }
    // Reached only when parsing succeeded but no command's parser was marked as parsed.
    return ReportUsage("no command given", "panelhost");
}
