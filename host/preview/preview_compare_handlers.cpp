// Comparing the preview's panel with a second version of its modules:
// `panelhost compare` runs in a child process on the scenario the page
// sends, and the page shows its report and its contact sheet.
#include "host/preview/preview_server.h"

#include <httplib.h>

#include <fstream>
#include <iterator>

#include "host/preview/preview_responses.h"

std::string PreviewServer::CompareJson() const {
    std::string json = std::string("{\"available\":") + (compare_ ? "true" : "false") + ",\"suggestions\":[";
    for (size_t i = 0; i < options_.compare_suggestions.size(); ++i) {
        const CompareSuggestion& s = options_.compare_suggestions[i];
        json += (i ? "," : "") + std::string("{\"label\":") + JsonString(s.label) + ",\"b\":" + JsonString(s.b) +
                ",\"backend\":" + JsonString(s.backend_b) + "}";
    }
    return json + "]}";
}

void PreviewServer::Compare(const httplib::Request& request, httplib::Response& response) {
    if (!compare_) {
        SendError(response, 404, "this preview cannot compare: it does not know the panelhost program");
        return;
    }
    std::unique_lock<std::mutex> running(compare_mutex_, std::try_to_lock);
    if (!running.owns_lock()) {
        SendError(response, 409, "a comparison is running; wait for its result");
        return;
    }
    CompareJob job;
    job.b = request.get_param_value("b");
    job.backend_b = request.get_param_value("backend");
    job.scenario = request.body;
    const CompareOutcome outcome = compare_->Run(job, options_.compare_timeout_ms);
    if (outcome.status != 0 && outcome.status != 1) {
        // A second version that cannot be opened is the sender's to mend;
        // a comparison that crashed or ran too long is the server's.
        SendError(response, outcome.refused ? 400 : 500, outcome.error);
        return;
    }
    uint64_t run = 0;
    {
        std::lock_guard<std::mutex> lock(sheet_mutex_);
        compare_sheet_ = outcome.sheet;
        run = ++compare_runs_;
    }
    // The report is compare's own JSON, whitespace and all.
    const std::string sheet =
        outcome.sheet.empty() ? "null" : JsonString("/api/compare/sheet.png?run=" + std::to_string(run));
    response.set_content(std::string("{\"equal\":") + (outcome.status == 0 ? "true" : "false") +
                             ",\"sheet\":" + sheet +
                             ",\"report\":" + (outcome.report.empty() ? "null" : outcome.report) + "}",
                         kJson);
}

void PreviewServer::GetCompareSheet(const httplib::Request&, httplib::Response& response) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(sheet_mutex_);
        path = compare_sheet_;
    }
    std::ifstream file(path, std::ios::binary);
    if (path.empty() || !file) {
        SendError(response, 404, "no comparison sheet yet: compare first");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(std::string(std::istreambuf_iterator<char>(file), {}), "image/png");
}
