// What a check on every host found, told three ways: as text for a person,
// as JSON, and as JUnit XML with one test case per expectation and host.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host/proof/every_host.h"

struct EveryHostOutcome {
    std::string check_name;  // the check file as it was named
    std::string base_host;   // "default host", or the base's settings
    HostRun base;
    std::vector<HostRun> variants;  // each one change from the base
};

// One variant set beside the base: what it broke, or why it cannot say.
struct VariantVerdict {
    const HostRun* run = nullptr;
    std::vector<Regression> regressions;
    std::string error;  // empty when it judged the same expectations as the base
};
std::vector<VariantVerdict> JudgeVariants(const EveryHostOutcome& outcome);

// True when the base and every variant ran and every expectation held on each.
bool AllHoldEverywhere(const EveryHostOutcome& outcome);

// The base host's results as `check` prints them, then per variant what
// fails there that holds on the base, the variants that ran as the base did
// on one line, the hosts that did not run, and a last line with the verdict.
std::string EveryHostText(const EveryHostOutcome& outcome);

// The base run's own report with "host" (the base's description), "passed"
// (every expectation held on every host) and "hosts": per host (the base
// first) its output folder, whether all held, its failures and the
// expectations that fail there but hold on the base, or its error.
nlohmann::json EveryHostJson(const EveryHostOutcome& outcome);

// One test suite per host, one test case per expectation (classname "CHECK
// on HOST"); a host that did not run is one test case in error.
bool WriteEveryHostJunit(const EveryHostOutcome& outcome, const std::string& path, std::string* error);
