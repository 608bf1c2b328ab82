/*
 * Adds the options that commands have in common and rejects leftover arguments. Values are checked
 * by a validator during parsing, so a callback stores only what has already been accepted,
 * straight into the variable its command passed in. That variable must outlive the parsing.
 */
#include "host/cli/common_options.h"

#include <vector>

#include "host/cli/command.h"
#include "host/cockpit/suggest.h"

namespace {

// Puts back the dashes that CLI11 strips, so that suggestions match what is typed.
std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

}  // namespace

void AddBackendOption(CLI::App* command, BackendChoice* backend, const std::string& name, const std::string& of) {
    command
        ->add_option_function<std::string>(
            name,
            [backend](const std::string& text) {
                *backend = text == "native" ? BackendChoice::kNative : BackendChoice::kPe;
            },
            "native (ELF modules) or pe (PE32 modules on an emulated CPU); default: by " + of)
        ->check(CLI::Validator(
            [](std::string& text) {
                // An empty string means accepted; other text becomes the parse error. The callback
                // above relies on this when it takes everything but native as pe.
                return text == "native" || text == "pe"
                           ? std::string()
                           : "backend '" + text + "' is not known (expected native or pe)" +
                                 DidYouMean(text, {"native", "pe"});
            },
            ""))
        ->type_name("native|pe");
}

void AddHostOption(CLI::App* command, HostChoices* host, const std::string& name, const std::string& whose) {
    command
        ->add_option_function<std::vector<std::string>>(
            name,
            [host](const std::vector<std::string>& settings) {
                std::string error;
                // Applies the settings in the order given. The error text is not looked at, since
                // the validator has already accepted each setting.
                for (const std::string& setting : settings) ApplyHostChoice(setting, host, &error);
            },
            "run " + whose + " on a host that makes this choice where the gauges leave it open "
            "(repeatable; 'panelhost hosts' lists them)")
        ->check(CLI::Validator(
            [](std::string& setting) {
                // Tries the setting on a throwaway object, so a refused one leaves the command's
                // own choices unchanged.
                HostChoices scratch;
                std::string error;
                return ApplyHostChoice(setting, &scratch, &error) ? std::string() : error;
            },
            ""))
        ->type_name("CHOICE=VALUE");
}

void AddGaugesOption(CLI::App* command, std::string* folder) {
    command->add_option("--gauges", *folder,
                        "folder of the built-in panel's modules (default: the build's or the installed gauges)")
        ->type_name("DIR");
}

void RefuseExtras(const CLI::App& command) {
    const std::vector<std::string> extras = command.remaining();
    if (extras.empty()) return;
    const std::string& first = extras.front();
    const std::string name = command.get_name();
    // Drops the value before the lookup: --hots=A=B is reported as --hots. A lone dash counts as a
    // plain word.
    if (first.size() > 1 && first[0] == '-') {
        std::string option = first.substr(0, first.find('='));
        throw UsageError("unknown option '" + option + "' for " + name + DidYouMean(option, OptionNames(command)));
    }
    // The first positional gives the message its name; without any, the last throw applies.
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional()) continue;
        std::string what = option->get_name();
        size_t bar = what.find('|');
        if (bar != std::string::npos) what.replace(bar, 1, " or ");
        throw UsageError(name + " takes at most one " + what + "; '" + first + "' is one too many");
    }
    throw UsageError(name + " does not take '" + first + "'");
}
