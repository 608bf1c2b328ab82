/*
 * Finds the folders of gauge modules, turns a panel source into an open panel and turns option
 * text into checked values. OpenPanel rests on BuildLayout, which chooses between a single module,
 * a layout file and the built-in panel, and both report trouble through their error string. The
 * Parse functions and RefuseExtras throw UsageError instead. Module folders are looked for
 * relative to the running program's own file, so the result does not depend on the working
 * directory as long as that path can be read.
 */
#include "host/cli/cli_support.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "build_version.h"
#include "host/cli/command.h"
#include "host/cli/suggest.h"
#include "encoding/number_text.h"
#include "host/cockpit/variable_names.h"
#include "panel/gauge_records.h"

namespace {

// Cuts the last path component: /opt/bin/panelhost gives /opt/bin. When the program's path is
// unknown it falls back to the current folder.
std::string ExecutableFolder() {
    const std::string path = ProgramPath();
    return path.empty() ? "." : path.substr(0, path.rfind('/'));
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The built-in panel's modules: beside panelhost in the build tree, or where
// `cmake --install` put them. Empty with the places looked in when neither.
// The first of `candidates` that holds the built-in gauges; empty when none.
std::string FirstGaugeFolder(const std::vector<std::string>& candidates) {
    // The order of the candidates decides, and one module stands for the whole set: the other
    // gauges are not looked for here. Renaming that module means changing this test.
    for (const std::string& folder : candidates)
        if (Exists(folder + "/TVK_speed.dial.gau")) return folder;
    return "";
}

// Writes looked_in only when nothing is found, for the caller's message; on success it is left as
// it was.
std::string FindGaugeFolder(std::string* looked_in) {
    const std::string exe = ExecutableFolder();
    const std::vector<std::string> candidates = {exe + "/../gauges", exe + "/" + GAUGES_FROM_BINDIR};
    const std::string folder = FirstGaugeFolder(candidates);
    if (folder.empty()) *looked_in = candidates[0] + " and " + candidates[1];
    return folder;
}

// CLI11 keeps names without their dashes; they are put back so that a suggestion compares and
// reads like what the user typed.
std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

}  // namespace

std::string ProgramPath() {
    char exe[PATH_MAX];
    // One byte of the buffer is held back because readlink does not write a terminating zero;
    // exe[n] is then in range even for a path that fills the buffer.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // Covers both an error (-1) and an empty result; callers take the empty string as unknown.
    if (n <= 0) return "";
    exe[n] = 0;
    return exe;
}

std::string FindWin32GaugeFolder() {
    // build/native/host/panelhost beside build/win32/gauges; the repository's dist/win32.
    const std::string exe = ExecutableFolder();
    // From /r/build/native/host the candidates come to /r/build/win32/gauges and /r/dist/win32. A
    // folder that is found is made canonical, which removes the .. steps from the path; an empty
    // result is passed on as it is.
    const std::string folder = FirstGaugeFolder({exe + "/../../win32/gauges", exe + "/../../../dist/win32"});
    return folder.empty() ? folder : std::filesystem::weakly_canonical(folder).string();
}

bool LooksLikeModule(const std::string& path) {
    ModuleFileKind kind;
    // A file whose kind cannot be read is judged by its name, so a missing x.gau still counts as a
    // module and is not parsed as a layout file. The length test keeps the comparison in range and
    // leaves out a bare .gau.
    if (!ReadModuleFileKind(path, &kind)) return path.size() > 4 && path.compare(path.size() - 4, 4, ".gau") == 0;
    return kind != ModuleFileKind::kOther;
}

std::string VersionText() {
    std::string describe = GIT_DESCRIBE_TEXT;
    return std::string(PROJECT_VERSION_TEXT) + (describe.empty() ? "" : " (" + describe + ")");
}

int Failure(const std::string& message) {
    Warn(message);
    return 1;
}

void Warn(const std::string& message) { std::fprintf(stderr, "panelhost: %s\n", message.c_str()); }

// The validator runs before the callback and accepts by returning an empty string. The callback
// can therefore take anything but native as pe; a third backend needs a change in both, and in the
// suggestions. Without the option, *backend keeps the caller's value.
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
                return text == "native" || text == "pe"
                           ? std::string()
                           : "backend '" + text + "' is not known (expected native or pe)" +
                                 DidYouMean(text, {"native", "pe"});
            },
            ""))
        ->type_name("native|pe");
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
    // A lone dash is not treated as an option. The value is cut off first, so --bakend=pe is
    // reported and compared as --bakend.
    if (first.size() > 1 && first[0] == '-') {
        std::string option = first.substr(0, first.find('='));
        throw UsageError("unknown option '" + option + "' for " + name + DidYouMean(option, OptionNames(command)));
    }
    // A leftover plain word on a command with a positional argument is one word too many, so the
    // message names the first positional. Commands without one fall through to the last throw.
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional()) continue;
        std::string what = option->get_name();
        size_t bar = what.find('|');
        if (bar != std::string::npos) what.replace(bar, 1, " or ");
        throw UsageError(name + " takes at most one " + what + "; '" + first + "' is one too many");
    }
    throw UsageError(name + " does not take '" + first + "'");
}

// A named source wins and gauges is then not used. Only for an empty source does the folder
// matter: the given one is taken without a look inside, and the search runs only when none was
// given.
bool BuildLayout(const std::string& source, const std::string& gauges, PanelLayout* layout, std::string* error) {
    if (!source.empty()) {
        if (LooksLikeModule(source)) {
            *layout = SingleModuleLayout(source);
            return true;
        }
        return ReadLayoutFile(source, layout, error);
    }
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
                                 std::string* error) {
    PanelLayout layout;
    if (!BuildLayout(source, gauges, &layout, error)) return nullptr;
    std::unique_ptr<Panel> panel = Panel::Open(layout, backend, error);
    // The hint is added only for the built-in panel, where --gauges has an effect. A failure in
    // BuildLayout has returned earlier, with its own mention of the option.
    if (!panel && source.empty()) *error += " (give the built-in panel's modules with --gauges DIR)";
    if (panel) WarnAbout(*panel);
    return panel;
}

void WarnAbout(const Panel& panel) {
    for (const std::string& warning : panel.Warnings()) Warn("warning: " + warning);
}

// Checks in steps: the form and the name, then a finite number, then the variable's range. The
// value returned is the raw one, while the range is tested on the number as written.
std::pair<uint32_t, double> ParseSetting(const std::string& text) {
    uint32_t id = 0;
    double raw = 0;
    std::string error;
    if (!ParseAssignment(text, &id, &raw, &error)) {
        std::string name = text.substr(0, text.find('='));
        std::vector<std::string> names;
        for (const NamedVariable& v : NamedVariables()) names.push_back(v.name);
        // Recognises an unknown name by the start of the message from ParseAssignment. If that
        // wording changes, the suggestion silently disappears.
        if (error.rfind("unknown variable", 0) == 0) error += DidYouMean(name, names);
        throw UsageError(error);
    }
    if (!std::isfinite(raw)) throw UsageError("value of '" + text + "' is not a finite number");
    // When FindVariable knows no variable by that text, no range is tested and the raw value is
    // returned as parsed.
    if (const NamedVariable* v = FindVariable(text.substr(0, text.find('=')))) {
        double value = 0;  // as given, in the unit: the range is checked before any scaling rounds it
        ParseRealNumber(text.substr(text.find('=') + 1), &value);  // already checked by ParseAssignment
        const std::string problem = RangeProblem(*v, value);
        if (!problem.empty()) throw UsageError(problem);
    }
    return {id, raw};
}

uint32_t ParseFailureKey(const std::string& text) {
    long long key;
    // The order matters: key is set only if the parse succeeds. The upper limit is the largest
    // 32-bit value; without it 4294967296 would become key 0 in the cast below.
    if (!ParseWholeNumber(text, &key) || key <= 0 || key > 0xFFFFFFFFll)
        throw UsageError("failure key '" + text + "' must be a positive number");
    return static_cast<uint32_t>(key);
}

std::pair<int, int> ParseClick(const std::string& text) {
    int x, y;
    if (!ParseClickPoint(text, &x, &y)) throw UsageError("click '" + text + "' must be written X:Y in panel pixels");
    return {x, y};
}

// Gives one line such as "key 3: NAME effect; key 6: NAME effect". Gauges with no effect for a key
// are left out, and a panel without keys gets a sentence in place of an empty string.
std::string FailureKeysOf(Panel& panel) {
    const PanelCatalogue& catalogue = panel.catalogue();
    if (catalogue.failure_keys().empty()) return "none of this panel's gauges reacts to a failure key";
    std::string text;
    for (const auto& [key, effects] : catalogue.failure_keys()) {
        text += (text.empty() ? "key " : "; key ") + std::to_string(key) + ":";
        for (size_t g = 0; g < catalogue.gauges().size(); ++g) {
            const std::string does = catalogue.FailureEffects(key, static_cast<int>(g));
            if (!does.empty()) text += " " + catalogue.gauges()[g].name + " " + does;
        }
    }
    return text;
}

// Fixed text, not read from the modules: a change to a built-in gauge's failure keys has to be
// repeated here.
std::string BuiltInFailureKeyHelp() {
    return "failure keys (--fail KEY, or failure:KEY in a scenario) of the built-in modules:\n"
           "  key 3  TVK_speed.dial: airspeed pointer, Mach card and OFF flag hide (action 2)\n"
           "  key 6  TVK_speed.dial: airspeed pointer and Mach card hold where they were (action 1),\n"
           "         OFF flag hides (action 2)\n"
           "  TVK_lamp.press and TVK_lamp.overspd react to no failure key.\n"
           "  ('panelhost info MODULE' lists any module's keys and actions.)\n";
}
