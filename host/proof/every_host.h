// A check tried on every host one change away from a base host: each run
// goes on its own, side by side with the others, and its verdicts are set
// beside the base host's to find what holds there but not under a change.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/elements/host_choices.h"

// One expectation's verdict as a run reported it.
struct HostedResult {
    double time = 0;
    int line = 0;
    std::string column, cell, expected, seen, picture;
    bool passed = false;
};

// One host to run the check on.
struct HostJob {
    std::string host;                   // "element-order=bottom-first"; for the base, its description
    std::vector<std::string> settings;  // its --host settings, the base's first
    std::string folder;                 // where its outputs go
};

// What one run gave: every expectation judged, or why not.
struct HostRun {
    std::string host, folder;
    bool ran = false;   // false: `error` says why, naming no verdict
    bool stopped = false;  // it was asked to stop (Ctrl-C) before it finished
    std::string error;
    nlohmann::json report;  // the run's own report, as `check --json` prints it
    std::vector<HostedResult> results;
    size_t failures = 0;
};

// Each other value of each choice, one change from `base`, as "CHOICE=VALUE"
// in table order (from the default host, OneChangeVariants()).
std::vector<std::string> HostVariants(const HostChoices& base);

// Reads the JSON report `check --json` printed into `run`; false with
// `run->error` set when it is not one.
bool ReadHostRun(const std::string& json_text, HostRun* run);

// An expectation that holds on the base host and fails under another.
struct Regression {
    HostedResult here;  // as judged under the other host
    HostedResult base;  // as judged on the base host
};

// The expectations that hold on `base` and fail in `variant`, matched by
// their line and column; false with a message when the two runs did not
// judge the same expectations.
bool FindRegressions(const HostRun& base, const HostRun& variant, std::vector<Regression>* regressions,
                     std::string* error);

// Runs every job with `run`, at most `at_most` at once, and returns their
// runs in the jobs' order. `finished` (when set) is told of each run as it
// ends, one at a time. Once a stop is asked for (Ctrl-C), jobs not yet
// started are not started: their runs say so.
using HostRunner = std::function<HostRun(const HostJob&)>;
std::vector<HostRun> RunSideBySide(const std::vector<HostJob>& jobs, size_t at_most, const HostRunner& run,
                                   const std::function<void(const HostRun&)>& finished = {});
