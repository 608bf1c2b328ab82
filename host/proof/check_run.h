// Running a check file: the scenario is flown on a panel and each
// expectation is judged at the first step at or after its row's time
// against what the panel shows then.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/cockpit/panel.h"
#include "host/flight/flight.h"
#include "host/proof/check_file.h"

struct ExpectationResult {
    Expectation expectation;
    double time = 0;       // the step at which it was judged
    bool passed = false;
    std::string expected;  // in words
    std::string seen;
    std::string picture;   // the frame, for a failure
};

struct CheckReport {
    std::vector<ExpectationResult> results;
    FlightResult flight;
    size_t failures = 0;
};

// Every expectation names a gauge on the panel and an element of the right
// kind; false with a message naming the column otherwise.
bool MatchExpectations(const Panel& panel, const CheckFile& check, std::string* error);

// Flies the check on the panel, writing the flight's outputs and a PNG of
// the frame for each failed expectation into `out_dir` (failures/). False
// with a message when the flight itself failed. `progress`, when set, is
// told the flight's progress as fly's is.
bool RunCheck(Panel& panel, const CheckFile& check, const std::string& out_dir, CheckReport* report,
              std::string* error, std::function<void(double)> progress = {});
