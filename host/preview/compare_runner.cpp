#include "host/preview/compare_runner.h"

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "encoding/child_program.h"
#include "host/preview/copies_folder.h"

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file.flush());
}

// Its outcome: a report and a sheet, or what went wrong.
CompareOutcome Finish(const ChildResult& output, const std::string& out, int timeout_ms) {
    CompareOutcome outcome;
    std::error_code failed;
    const int status = output.status;
    if (output.cut_short) {
        outcome.error = "the comparison took longer than " + std::to_string(timeout_ms / 1000) +
                        " s and was stopped; compare a shorter scenario, or run `panelhost compare` in a terminal";
        return outcome;
    }
    if (!WIFEXITED(status)) {
        outcome.error = "the comparison stopped with signal " + std::to_string(WTERMSIG(status)) +
                        (output.err.empty() ? "" : ": " + LastChildMessage(output.err));
        return outcome;
    }
    outcome.status = WEXITSTATUS(status);
    if (outcome.status == 0 || outcome.status == 1) {
        outcome.report = output.out;
        if (std::filesystem::exists(out + "/compare-sheet.png", failed)) outcome.sheet = out + "/compare-sheet.png";
    } else {
        outcome.refused = outcome.status == 2;
        outcome.error = output.err.empty() ? "the comparison failed with status " + std::to_string(outcome.status)
                                           : LastChildMessage(output.err);
    }
    return outcome;
}

}  // namespace

CompareRunner::CompareRunner(std::string program, std::vector<std::string> side_a, std::string parent)
    : program_(std::move(program)), side_a_(std::move(side_a)), parent_(std::move(parent)) {}

CompareRunner::~CompareRunner() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

CompareOutcome CompareRunner::Run(const CompareJob& job, int timeout_ms) {
    CompareOutcome outcome;
    // A job the sender has to mend.
    const auto refuse = [&outcome](const std::string& why) {
        outcome.error = why;
        outcome.refused = true;
        return outcome;
    };
    std::error_code failed;
    if (job.b.empty()) return refuse("name the second version: a module, a layout file or a folder of gauges");
    // An absolute path can never be taken for an option of the command.
    const std::string b = job.b == "builtin" ? job.b : std::filesystem::absolute(job.b, failed).string();
    if (b != "builtin" && !std::filesystem::exists(b, failed))
        return refuse(job.b + ": no such module, layout file or folder");
    if (!job.backend_b.empty() && job.backend_b != "native" && job.backend_b != "pe")
        return refuse("backend '" + job.backend_b + "' is not one of native, pe");
    if (job.scenario.empty()) return refuse("no scenario to fly: send the scenario CSV as the request's body");
    if (folder_.empty()) folder_ = MakeCopiesFolder(parent_);
    if (folder_.empty()) {
        outcome.error = "cannot make a folder for the comparison under " + parent_;
        return outcome;
    }
    const std::string out = folder_ + "/compare-" + std::to_string(++runs_);
    const std::string scenario = out + ".csv";
    if (!WriteText(scenario, job.scenario)) {
        outcome.error = "cannot write the scenario to " + scenario;
        return outcome;
    }

    std::vector<std::string> args = {program_, "compare"};
    args.insert(args.end(), side_a_.begin(), side_a_.end());
    args.insert(args.end(), {b, scenario, "-o", out, "--json", "--quiet", "--sheet-moments", "2"});
    if (!job.backend_b.empty()) args.insert(args.end(), {"--backend-b", job.backend_b});
    // The server blocks the stop signals in its threads to wait for them;
    // the child starts with none blocked and each at its default.
    ChildStart start;
    start.default_stop_signals = true;
    start.most_out = 4 << 20;  // compare's JSON is a few kilobytes
    start.most_err = 64 << 10;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const auto in_time = [deadline](pid_t) { return std::chrono::steady_clock::now() < deadline; };
    ChildResult output;
    if (!RunChild(args, start, in_time, &output, &outcome.error)) return outcome;
    outcome = Finish(output, out, timeout_ms);
    // The scenario's file is the runner's own; the page knows it as its scenario.
    for (size_t at; (at = outcome.error.find(scenario)) != std::string::npos;)
        outcome.error.replace(at, scenario.size(), "the scenario");
    // Only the newest comparison that gave a report is kept: its sheet is
    // what the page shows.
    const std::string& dropped = outcome.report.empty() ? out : kept_;
    std::filesystem::remove_all(dropped, failed);
    std::filesystem::remove(dropped + ".csv", failed);
    if (!outcome.report.empty()) kept_ = out;
    return outcome;
}
