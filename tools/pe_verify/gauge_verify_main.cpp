// gauge_verify: checks built PE32 gauge modules the way the host will see
// them, and prints every difference with a verdict per file (or JSON); with
// --report also what each check looked at, for a report that shows its work.
//   gauge_verify [--module NAME] [--report] [--json] FILE...
// Exit status: 0 all pass, 1 differences found, 2 a file cannot be read or
// the command line is wrong.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "build_version.h"
#include "host/cockpit/suggest.h"
#include "tools/pe_verify/verify_module.h"

namespace {

// Reads each named file whole into memory, hands the bytes to VerifyModuleBytes and reduces the
// result to one FileVerdict, which is then shown as text or as JSON. Command-line errors end the
// run before a file is opened. Text is printed as each file finishes, while JSON is gathered in an
// array and printed once after the last file. Module names, difference lines and check details are
// escaped while the verdict is filled, so the printing functions use them as they stand.
const long kMaxFileSize = 64L * 1024 * 1024;  // gauge modules are a few hundred KiB

// Fills bytes in 64 KiB chunks and tests the cap after each one, so an oversized file is given up
// at most one chunk past the limit. A file of exactly 64 MiB still passes. After a false return
// bytes may hold a partial file, so use it only on true.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > static_cast<size_t>(kMaxFileSize)) {
            std::fclose(file);
            error = "larger than 64 MiB; not a gauge module";
            return false;
        }
    }
    // fread returns 0 both at the end of the file and on an error. Only ferror tells them apart,
    // and it has to be asked before fclose ends the stream.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) error = "read error";
    return !failed;
}

// Names read from a damaged file may hold any byte; print them visibly.
std::string Printable(const std::string& text) {
    std::string out;
    // The unsigned loop variable keeps bytes from 0x80 up positive: 0xE9 becomes \xE9, where a
    // negative char would be widened and print as more digits. A newline becomes \x0A, so one
    // message stays on one line. A backslash passes through unchanged, so the result cannot be
    // turned back into the bytes.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

// The verdict words are compared as text by the printing functions and by main, so a changed
// spelling has to change in all of them. error is filled only for an unreadable file, whose lists
// then stay empty.
struct FileVerdict {
    std::string path, verdict, module, error;  // verdict: pass, fail or unreadable
    std::vector<std::string> warnings;
    std::vector<std::string> differences;
    std::vector<CheckSummary> checks;  // what each check looked at; empty when unreadable
};

// The lamps find their warning sound through their own file name: a module
// file not named after its gauge works, silently, without it.
std::string RenamedWarning(const std::string& path, const std::string& gauge_name) {
    std::string file = path;
    const size_t slash = file.find_last_of('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    // Compares the raw name exactly, case included: dist/win32/TVK_lamp.press.gau is cut to
    // TVK_lamp.press.gau and matches the gauge name TVK_lamp.press. With no gauge name there is
    // nothing to compare, so no warning is given.
    if (gauge_name.empty() || file == gauge_name + ".gau") return "";
    const std::string name = Printable(gauge_name);
    return "the file name differs from the gauge name \"" + name + "\" (expected " + name +
           ".gau); a lamp renamed this way plays no sound";
}

FileVerdict VerifyFile(const std::string& path, const std::string& module) {
    // Starting as unreadable lets both early returns hand back v with just the error added; the
    // real verdict is set last.
    FileVerdict v{path, "unreadable", "", "", {}, {}, {}};
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path.c_str(), bytes, v.error)) return v;
    // The bytes are moved away here, so nothing below may read them again.
    const VerifyResult result = VerifyModuleBytes(std::move(bytes), module);
    if (result.outcome == VERIFY_UNREADABLE) {
        v.error = "not a readable gauge module: " + Printable(result.error);
        return v;
    }
    v.module = Printable(result.module);
    const std::string renamed = RenamedWarning(path, result.gauge_name_in_file);
    // A warning leaves the verdict alone: a renamed module can still pass, and the exit status
    // does not show it.
    if (!renamed.empty()) v.warnings.push_back(renamed);
    for (const std::string& line : result.report.differences) v.differences.push_back(Printable(line));
    for (const CheckSummary& check : result.report.checks)
        v.checks.push_back({check.name, Printable(check.detail), check.differences});
    v.verdict = result.outcome == VERIFY_PASSED ? "pass" : "fail";
    return v;
}

// "path: checked exports: ImportTable (data), Linkage (data); ...: ok", one line per check.
void PrintChecks(const FileVerdict& v) {
    for (const CheckSummary& check : v.checks) {
        std::printf("%s: checked %s: %s: ", v.path.c_str(), check.name.c_str(), check.detail.c_str());
        if (check.differences == 0) std::printf("ok\n");
        else std::printf("%zu difference%s\n", check.differences, check.differences == 1 ? "" : "s");
    }
}

void PrintText(const FileVerdict& v, bool with_checks) {
    const char* path = v.path.c_str();
    if (v.verdict == "unreadable") {
        std::printf("%s: FAIL: %s\n", path, v.error.c_str());
        return;
    }
    // Check lines, warnings and differences come before the verdict, so the last line for each
    // file is its PASS or FAIL.
    if (with_checks) PrintChecks(v);
    for (const std::string& line : v.warnings) std::printf("%s: warning: %s\n", path, line.c_str());
    for (const std::string& line : v.differences) std::printf("%s: %s\n", path, line.c_str());
    if (v.verdict == "pass")
        std::printf("%s: PASS (%s)\n", path, v.module.c_str());
    else
        std::printf("%s: FAIL (%s): %zu difference%s\n", path, v.module.c_str(), v.differences.size(),
                    v.differences.size() == 1 ? "" : "s");
}

// path, verdict, warnings and differences are present for every file, the two lists possibly
// empty. module and error appear only when they hold text.
nlohmann::json Json(const FileVerdict& v) {
    nlohmann::json file = {{"path", v.path}, {"verdict", v.verdict}, {"warnings", v.warnings},
                          {"differences", v.differences}};
    if (!v.module.empty()) file["module"] = v.module;
    if (!v.error.empty()) file["error"] = v.error;
    // A readable file gets the checks key even if its list is empty, so a missing key means that
    // no check was run.
    if (v.verdict != "unreadable") {
        file["checks"] = nlohmann::json::array();
        for (const CheckSummary& check : v.checks)
            file["checks"].push_back({{"name", check.name}, {"detail", check.detail}, {"differences", check.differences}});
    }
    return file;
}

// Every long option name, for "did you mean".
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    // CLI11 keeps long names without their dashes, so they are put back to match what the user
    // typed. The positional MODULE.gau has no long name and is never suggested.
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    return names;
}

// Returns the exit status for a bad command line, so that callers can write return Usage(...).
int Usage(const std::string& message) {
    std::fprintf(stderr,
                 "gauge_verify: %s\nusage: gauge_verify [--module GAUGE_NAME] [--report] [--json] MODULE.gau...\n"
                 "Try 'gauge_verify --help'.\n",
                 message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("gauge_verify: checks built PE32 gauge modules the way the host will see them: format, exports, "
                 "imports, resources, records and instructions. Prints every difference and a verdict per file; --report "
                 "also what each check looked at.\n"
                 "Exit status: 0 all pass, 1 differences found, 2 a file cannot be read or the command line is wrong.",
                 "gauge_verify");
    std::string module;
    std::vector<std::string> files;
    bool json = false, with_checks = false;
    app.allow_extras();  // refused below with a message of our own
    app.add_option("MODULE.gau", files, "the built modules to check")->required();
    app.add_option("--module", module, "check every file against this gauge's expectations, whatever its name")
        ->type_name("GAUGE_NAME");
    app.add_flag("--report", with_checks,
                 "also say what each check looked at in each file (format, exports, imports, resources, records, "
                 "instructions), one line per check before the verdict");
    app.add_flag("--json", json, "print one JSON object (shape in the README); it always holds the checks");
    app.set_version_flag("--version", std::string("gauge_verify ") + PROJECT_VERSION_TEXT +
                                          (GIT_DESCRIBE_TEXT[0] ? std::string(" (") + GIT_DESCRIBE_TEXT + ")" : ""));
    app.footer("examples:\n  gauge_verify dist/win32/TVK_lamp.press.gau dist/win32/TVK_speed.dial.gau --json\n"
               "  gauge_verify --report dist/win32/*.gau");
    // The help and version exceptions derive from ParseError, so their handlers have to come
    // first. Otherwise --help would end as a usage error with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ParseError& e) {
        return Usage(e.what());
    }
    for (const std::string& extra : app.remaining()) {
        if (extra.size() < 2 || extra[0] != '-') continue;
        // Cuts off a value given with an equals sign, so --modul=X is looked up as --modul.
        // Without an equals sign the whole argument is kept.
        const std::string option = extra.substr(0, extra.find('='));
        return Usage("unknown option " + option + DidYouMean(option, OptionNames(app)));
    }

    int status = 0;
    nlohmann::json report = nlohmann::json::array();
    for (const std::string& path : files) {
        const FileVerdict v = VerifyFile(path, module);
        // The worst result wins whatever the file order: fail, unreadable, pass gives 1, 2, 2. A
        // later failure never lowers a 2 to 1.
        if (v.verdict == "unreadable") status = 2;
        else if (v.verdict == "fail" && status == 0) status = 1;
        if (json) report.push_back(Json(v));
        else PrintText(v, with_checks);
    }
    if (json) std::printf("%s\n", nlohmann::json{{"passed", status == 0}, {"files", report}}.dump(2).c_str());
    return status;
}
