// `panelhost check --every-host`: the check flown on the base host and on
// each host one change away from it, each run a child panelhost of its own,
// at most `jobs` at once, and reported as what holds on the base but fails
// under a change.
#pragma once

#include <cstddef>
#include <string>

#include "host/elements/host_choices.h"
#include "host/loading/module_loader.h"

struct EveryHostRequest {
    std::string checks, output, layout, gauges, junit;  // output: the base run's folder
    BackendChoice backend = BackendChoice::kByFile;
    HostChoices base;
    bool json = false, quiet = false;
    size_t jobs = 0;  // 0: one per core
};

// The exit status: 0 when every expectation held on every host, 1 when any
// failed or a host's run gave no verdict, 128+N when stopped by signal N.
// Throws UsageError for an output folder a host's run cannot use.
int RunCheckOnEveryHost(const EveryHostRequest& request);
