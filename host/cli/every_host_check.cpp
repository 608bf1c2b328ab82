/*
 * Runs one check on the base host and on its variants, each in a child process started from this
 * program's own file. The request becomes a list of jobs, base first, which run side by side and
 * hand back one HostRun each. The runs are then split into base and variants for the JUnit, JSON
 * or text report. That split relies on the runs being in the order of the jobs.
 */
#include "host/cli/every_host_check.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <thread>
#include <vector>

#include "host/cli/cli_messages.h"
#include "host/cli/command.h"
#include "host/cli/command_files.h"
#include "host/cli/program_files.h"
#include "host/flight/stop_request.h"
#include "host/proof/check_child.h"
#include "host/proof/every_host_report.h"

namespace {

// A path as an argument the child cannot take for an option.
std::string AsArgument(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

// The child's command line up to its host and outputs: the check and the
// panel it flies on.
std::vector<std::string> CheckArguments(const EveryHostRequest& r) {
    // The check's path goes through AsArgument as the layout and gauges do: "-x.csv" becomes
    // "./-x.csv".
    std::vector<std::string> args = {"check", AsArgument(r.checks)};
    if (!r.layout.empty()) args.insert(args.end(), {"--layout", AsArgument(r.layout)});
    if (!r.gauges.empty()) args.insert(args.end(), {"--gauges", AsArgument(r.gauges)});
    // The by-file choice is passed on by leaving the option out, so the child falls back to its
    // own default.
    if (r.backend != BackendChoice::kByFile)
        args.insert(args.end(), {"--backend", r.backend == BackendChoice::kPe ? "pe" : "native"});
    return args;
}

// With 12 results of which 2 failed, the second of 9 runs reads "[2/9] host: 10 passed, 2 failed".
// The newline is added after Printable has treated the text.
void SayFinished(const HostRun& run, size_t done, size_t total) {
    std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + run.host + ": ";
    if (run.ran)
        line += std::to_string(run.results.size() - run.failures) + " passed, " + std::to_string(run.failures) +
                " failed";
    else
        line += "no verdict: " + run.error;
    line = Printable(line) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int RunCheckOnEveryHost(const EveryHostRequest& r) {
    const std::string program = ProgramPath();
    if (program.empty()) return Failure("cannot find this program's own file, to run the check on each host");
    std::vector<std::string> inputs = PanelInputs(r.layout, r.gauges);
    inputs.push_back(r.checks);
    const std::vector<std::string> base_settings = NonDefaultChoices(r.base);
    // The base job must stay first, as jobs.front() and runs.front() are taken for it below.
    std::vector<HostJob> jobs = {{HostDescription(r.base), base_settings, r.output}};
    for (const std::string& variant : HostVariants(r.base)) {
        HostJob job{variant, base_settings, r.output + "/hosts/" + variant};
        job.settings.push_back(variant);  // the later setting of a choice wins
        RequireFlightFolder(job.folder, inputs);
        jobs.push_back(job);
    }
    // hardware_concurrency may return 0 when the count is unknown; max turns that into one run at
    // a time.
    const size_t at_most = r.jobs > 0 ? r.jobs : std::max(1u, std::thread::hardware_concurrency());
    const std::vector<std::string> check_args = CheckArguments(r);
    CatchStopSignals();
    size_t done = 0;
    const bool progress = !r.quiet && !r.json;
    std::vector<HostRun> runs = RunSideBySide(
        jobs, at_most, [&](const HostJob& job) { return RunCheckChild(program, check_args, job); },
        [&](const HostRun& run) {
            ++done;
            if (progress) SayFinished(run, done, jobs.size());
        });
    // Comes before any report, so a stopped check writes neither JUnit nor a verdict from partial
    // runs.
    if (StopSignal() != 0) {
        Warn(std::string("stopped by ") + StopSignalName(StopSignal()) +
             "; no verdict: the hosts' runs were stopped or not started");
        return StoppedExitStatus(StopSignal());
    }
    EveryHostOutcome outcome;
    outcome.check_name = r.checks;
    outcome.base_host = jobs.front().host;
    outcome.base = std::move(runs.front());
    outcome.variants.assign(std::make_move_iterator(runs.begin() + 1), std::make_move_iterator(runs.end()));
    std::string error;
    // Written before anything is printed: if the file fails, the command ends without a report on
    // stdout.
    if (!r.junit.empty() && !WriteEveryHostJunit(outcome, r.junit, &error)) return Failure(error);
    if (r.json) {
        nlohmann::json report = EveryHostJson(outcome);
        report["check"] = r.checks;
        std::printf("%s\n", report.dump(2).c_str());
    } else {
        std::fputs(EveryHostText(outcome).c_str(), stdout);
    }
    return AllHoldEverywhere(outcome) ? 0 : 1;
}
