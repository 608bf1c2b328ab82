// Runs `panelhost compare` for the page in a child process: the preview's own
// panel keeps running while two other panels fly the page's scenario one
// after the other, and the page gets the command line's own report and
// contact sheet, so both tell the same story.
#pragma once

#include <string>
#include <vector>

struct CompareJob {
    std::string b;          // a module, a layout file, a folder of gauges, or "builtin"
    std::string backend_b;  // "", "native" or "pe"
    std::string scenario;   // CSV text to fly on both
};

// A second version the page offers to compare with, such as the win32 build.
struct CompareSuggestion {
    std::string label;
    std::string b;
    std::string backend_b;
};

struct CompareOutcome {
    int status = -1;     // compare's exit status: 0 equal, 1 different, 2 refused; -1 did not finish
    std::string report;  // its JSON report, when it gave one
    std::string error;   // what went wrong, in words for the page
    bool refused = false;  // the job itself was wrong (a missing file, a scenario compare refused)
    std::string sheet;   // the contact sheet's path, when one was written
};

class CompareRunner {
public:
    // `program` is panelhost; `side_a` are the arguments that name the
    // preview's own panel to it (its source first). `parent` is where the
    // runner keeps its private folder of scenarios and sheets.
    CompareRunner(std::string program, std::vector<std::string> side_a, std::string parent = "/tmp");
    ~CompareRunner();
    CompareRunner(const CompareRunner&) = delete;
    CompareRunner& operator=(const CompareRunner&) = delete;

    // One comparison at a time (the caller serialises); a child still
    // running after `timeout_ms` is stopped and reported.
    CompareOutcome Run(const CompareJob& job, int timeout_ms);

private:
    std::string program_;
    std::vector<std::string> side_a_;
    std::string parent_;
    std::string folder_;  // made at the first run
    std::string kept_;    // the newest comparison that gave a report
    int runs_ = 0;
};
