/*
 * Supplies the steps of a check repeated over many hosts: naming the hosts one change away,
 * running the jobs on threads, reading a run's JSON report into verdicts, and setting two runs'
 * verdicts against each other. RunSideBySide knows nothing of how a job is run; it calls the
 * runner it is given and stores what comes back.
 */
#include "host/proof/every_host.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "host/flight/stop_request.h"

std::vector<std::string> HostVariants(const HostChoices& base) {
    std::vector<std::string> out;
    for (size_t i = 0; i < static_cast<size_t>(HostChoice::kCount); ++i) {
        const HostChoice choice = static_cast<HostChoice>(i);
        const HostChoiceInfo& info = InfoOf(choice);
        const std::string current = ValueWord(base, choice);
        // The base's own value is left out, so a choice with three values gives two variants.
        for (const HostChoiceValue& value : info.values)
            if (current != value.word) out.push_back(std::string(info.name) + "=" + value.word);
    }
    return out;
}

// Sets ran as its last act. A report that breaks off at a bad result returns false with the
// results before it already stored.
bool ReadHostRun(const std::string& json_text, HostRun* run) {
    run->results.clear();
    run->failures = 0;
    // With exceptions turned off, text that is not JSON comes back as a discarded value, tested
    // below.
    run->report = nlohmann::json::parse(json_text, nullptr, false);
    const nlohmann::json& report = run->report;
    if (report.is_discarded() || !report.is_object() || !report.contains("results") ||
        !report["results"].is_array()) {
        run->error = "it printed no check report";
        return false;
    }
    for (const nlohmann::json& r : report["results"]) {
        HostedResult result;
        if (!r.is_object() || !r.contains("time") || !r["time"].is_number() || !r.contains("line") ||
            !r["line"].is_number_integer() || !r.contains("passed") || !r["passed"].is_boolean()) {
            run->error = "its check report has a result without a time, line or verdict";
            return false;
        }
        result.time = r["time"].get<double>();
        result.line = r["line"].get<int>();
        result.passed = r["passed"].get<bool>();
        // Text fields are optional: one that is absent or not a string reads as empty, while a
        // missing time, line or verdict refuses the report.
        const auto text = [&r](const char* key) {
            return r.contains(key) && r[key].is_string() ? r[key].get<std::string>() : std::string();
        };
        result.column = text("column");
        result.cell = text("cell");
        result.expected = text("expected");
        result.seen = text("seen");
        result.picture = text("picture");
        // Counted from the verdicts themselves, not taken from a total in the report.
        if (!result.passed) ++run->failures;
        run->results.push_back(std::move(result));
    }
    run->ran = true;
    return true;
}

bool FindRegressions(const HostRun& base, const HostRun& variant, std::vector<Regression>* regressions,
                     std::string* error) {
    regressions->clear();
    // Points into base.results, which stays unchanged during the call.
    std::map<std::pair<int, std::string>, const HostedResult*> on_base;
    for (const HostedResult& r : base.results) on_base[{r.line, r.column}] = &r;
    if (variant.results.size() != base.results.size()) {
        *error = "it judged " + std::to_string(variant.results.size()) + " expectations, the base host " +
                 std::to_string(base.results.size());
        return false;
    }
    for (const HostedResult& r : variant.results) {
        const auto found = on_base.find({r.line, r.column});
        if (found == on_base.end()) {
            *error = "it judged line " + std::to_string(r.line) + " " + r.column + ", which the base host did not";
            return false;
        }
        // An expectation that fails on both hosts, or on the base alone, is no regression.
        if (found->second->passed && !r.passed) regressions->push_back({r, *found->second});
    }
    return true;
}

std::vector<HostRun> RunSideBySide(const std::vector<HostJob>& jobs, size_t at_most, const HostRunner& run,
                                   const std::function<void(const HostRun&)>& finished) {
    // Sized up front: each worker writes to its own slot, so the vector needs no lock and the
    // jobs' order is kept.
    std::vector<HostRun> runs(jobs.size());
    std::atomic<size_t> next{0};
    std::mutex reporting;
    const auto work = [&] {
        // fetch_add hands each index to one worker, and a worker stops at its first index past the
        // end.
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            HostRun& out = runs[i];
            // Asked before each job, so a job already running is left to its runner.
            if (StopSignal() != 0) {
                out.host = jobs[i].host;
                out.folder = jobs[i].folder;
                out.stopped = true;
                out.error = std::string("not run: stopped by ") + StopSignalName(StopSignal());
            } else {
                out = run(jobs[i]);
            }
            if (finished) {
                std::lock_guard<std::mutex> lock(reporting);
                finished(out);
            }
        }
    };
    // At least one worker, even when at_most is 0 or there are no jobs.
    const size_t workers = std::max<size_t>(1, std::min(at_most, jobs.size()));
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too: four workers mean three new threads.
    for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    // The threads use this function's locals, so all must have ended before it returns.
    for (std::thread& thread : threads) thread.join();
    return runs;
}
