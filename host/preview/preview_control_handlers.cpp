// The handlers that change the panel: variables, clicks, failures, module
// reloads and the scenario player.
#include "host/preview/preview_server.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>

#include "host/preview/preview_responses.h"
#include "host/preview/preview_views.h"
#include "host/preview/request_parsing.h"

// The lookup, the parse and the change share one hold of panel_mutex_, so the id found cannot go
// stale before it is used. An unknown variable answers 404, a value that cannot be read or that
// the panel refuses 400.
void PreviewServer::SetVariable(const httplib::Request& request, httplib::Response& response) {
    double value = 0;
    std::string error;
    const std::string key = request.matches[1];
    std::vector<PreviewVariable> variables;
    uint32_t id = 0;
    bool publish = false;
    uint64_t order = 0;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        variables = panel_->Variables();
        const PreviewVariable* variable = FindVariable(variables, key, &error);
        if (!variable) {
            SendError(response, 404, error);
            return;
        }
        id = variable->id;
        // The value comes as the body or as ?value=; the page uses the
        // latter, since a request in one packet is not held back by the
        // sender's Nagle delay while the server's acknowledgement waits.
        const std::string text = request.has_param("value") ? request.get_param_value("value") : request.body;
        if (!ParseNumber(text, &value, &error)) {
            SendError(response, 400, error + " (raw value of " + variable->name + ")");
            return;
        }
        if (!panel_->SetVariable(id, value, &error)) {
            SendError(response, 400, error);
            return;
        }
        // Counted under the same lock as the change, so the numbers follow the order in which the
        // panel took the values. A refused value has returned already and uses up no number.
        order = ++variable_changes_;
        publish = VariablesDueNow();
        // The list read for the lookup still holds the old value, so it is read again before it is
        // published.
        if (publish) variables = panel_->Variables();
    }
    WakePanel();
    if (publish) hub_.Publish("variables", VariablesJson(variables));
    // The order tells a page which of its changes in flight together the
    // host took last, so it knows whether the host holds its newest value.
    response.set_content("{\"id\":" + std::to_string(id) + ",\"value\":" + JsonNumber(value) +
                             ",\"order\":" + std::to_string(order) + "}",
                         kJson);
}

void PreviewServer::Click(const httplib::Request& request, httplib::Response& response) {
    int64_t x = 0, y = 0;
    std::string error;
    if (!request.has_param("x") || !request.has_param("y")) {
        SendError(response, 400, "a click needs x and y, e.g. /api/click?x=260&y=270");
        return;
    }
    // The range makes the casts to int below lossless. A point off the panel but within it is no
    // error here; the panel decides whether it hits.
    if (!ParseInteger(request.get_param_value("x"), -100000, 100000, &x, &error) ||
        !ParseInteger(request.get_param_value("y"), -100000, 100000, &y, &error)) {
        SendError(response, 400, "click position " + error);
        return;
    }
    PreviewClick click;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        click = panel_->Click(static_cast<int>(x), static_cast<int>(y));
    }
    WakePanel();
    std::string json = "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                       ",\"hit\":" + (click.hit ? "true" : "false");
    // Only a hit carries an area; the effect is sent for a miss too, so clients must check "hit"
    // before reading "area".
    if (click.hit) json += ",\"area\":" + AreaJson(click.area);
    json += ",\"effect\":" + JsonString(click.effect) + "}";
    hub_.Publish("click", json);
    // Called only once the panel lock is released, and after a miss as well as a hit.
    PublishVariables();
    response.set_content(json, kJson);
}

void PreviewServer::SetFailure(const httplib::Request& request, httplib::Response& response) {
    int64_t key = 0;
    bool raised = false;
    std::string error;
    // The upper bound is that of the panel's 32-bit keys, so the cast below cannot wrap:
    // 4294967296 is refused here instead of turning into key 0.
    if (!ParseInteger(request.matches[1], 0, UINT32_MAX, &key, &error)) {
        SendError(response, 400, "failure key " + error);
        return;
    }
    if (!ParseSwitch(request.body, &raised, &error)) {
        SendError(response, 400, "failure state " + error);
        return;
    }
    std::vector<PreviewFailure> failures;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        if (!panel_->SetFailure(static_cast<uint32_t>(key), raised, &error)) {
            SendError(response, 404, error);
            return;
        }
        // Read under the same lock as the change, so the list that is published and returned
        // includes it, with no other request's change in between.
        failures = panel_->Failures();
    }
    WakePanel();
    const std::string json = FailuresJson(failures);
    hub_.Publish("failures", json);
    response.set_content(json, kJson);
}

// The lock is held only to count the modules and is released before Reload runs. A number outside
// the panel answers 404; a module that exists but would not reload answers 422.
void PreviewServer::ReloadModule(const httplib::Request& request, httplib::Response& response) {
    int64_t index = 0;
    std::string error;
    size_t count;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        count = modules_.size();
    }
    // An empty panel is tested first, since its range would run from 0 to -1. With 3 modules, 0 to
    // 2 pass and 3 is refused.
    if (count == 0 || !ParseInteger(request.matches[1], 0, static_cast<int64_t>(count) - 1, &index, &error)) {
        SendError(response, 404, "no module " + std::string(request.matches[1]) + "; the panel has " +
                                     std::to_string(count) + " modules, numbered from 0");
        return;
    }
    if (!Reload(static_cast<size_t>(index))) {
        // Reload returns only success or failure, so the reason is read from the module's entry,
        // which needs the lock again.
        std::lock_guard<std::mutex> lock(panel_mutex_);
        SendError(response, 422, modules_[index].error);
        return;
    }
    response.set_content("{\"reloaded\":" + std::to_string(index) + "}", kJson);
}

// Hides an element from the preview's frames (?shown=0) or shows it again.
void PreviewServer::ShowElement(const httplib::Request& request, httplib::Response& response) {
    int64_t gauge = 0, index = 0;
    bool shown = true;
    std::string error;
    // Both numbers are part of the path, so a malformed one answers 404, not 400. Whether such an
    // element exists is left to the panel, below.
    if (!ParseInteger(request.matches[1], 0, INT32_MAX, &gauge, &error) ||
        !ParseInteger(request.matches[2], 0, INT32_MAX, &index, &error)) {
        SendError(response, 404, "element " + error + "; elements are /api/elements/MODULE/ELEMENT, numbered from 0");
        return;
    }
    const std::string text = request.has_param("shown") ? request.get_param_value("shown") : request.body;
    if (!ParseSwitch(text, &shown, &error)) {
        SendError(response, 400, "element shown " + error);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        if (!panel_->ShowElement(static_cast<size_t>(gauge), static_cast<size_t>(index), shown, &error)) {
            SendError(response, 404, error);
            return;
        }
    }
    WakePanel();
    response.set_content(std::string("{\"shown\":") + (shown ? "true" : "false") + "}", kJson);
}

// Arguments are parsed before the lock is taken, and only for the command that uses them, so play
// and pause ignore any value sent. Every accepted command then goes through ApplyScenario and
// publishes the player's new state.
void PreviewServer::ScenarioCommand(const httplib::Request& request, httplib::Response& response) {
    const std::string command = request.matches[1];
    double seek = 0;
    std::string error;
    const std::string text = request.has_param("value") ? request.get_param_value("value") : request.body;
    if (command == "seek" && !ParseNumber(text, &seek, &error)) {
        SendError(response, 400, "scenario time " + error + " (seconds from the start)");
        return;
    }
    double speed = 1;
    // A number that parses but is out of range leaves `error` empty, so the message quotes the
    // text itself: 20 gives "scenario speed 20: use 0.25 to 16".
    if (command == "speed" && (!ParseNumber(text, &speed, &error) || speed < 0.25 || speed > 16)) {
        SendError(response, 400, "scenario speed " + (error.empty() ? text : error) + ": use 0.25 to 16");
        return;
    }
    bool loop = false;
    if (command == "loop" && !ParseSwitch(text, &loop, &error)) {
        SendError(response, 400, "scenario loop " + error);
        return;
    }
    std::string json;
    std::vector<PreviewVariable> variables;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        const double duration = panel_->Scenario().duration;
        if (duration <= 0) {
            SendError(response, 404, "no scenario is loaded; PUT a scenario CSV to /api/scenario");
            return;
        }
        // A seek, or play from the end, starts play anew; the rest move on
        // from where the player stands (to the same moment), and so does a
        // seek `through=1` (a step a frame on: what lies between happens).
        bool start = command == "seek" && request.get_param_value("through") != "1";
        if (command == "play") {
            // The comma keeps both assignments under the condition. In a 60 second scenario, play
            // at 60 goes back to 0 and starts anew, while play at 42 carries on from there.
            if (scenario_time_ >= duration) scenario_time_ = 0, start = true;
            playing_ = true;
        } else if (command == "pause") {
            playing_ = false;
        } else if (command == "speed") {
            speed_ = speed;
        } else if (command == "loop") {
            loop_ = loop;
        } else {
            // Seek is what remains after the names above, so a new command needs its own branch
            // before this one. The time is clamped to the scenario: with a duration of 60, 75
            // becomes 60 and -5 becomes 0. Whether it is playing does not change.
            scenario_time_ = std::min(std::max(seek, 0.0), duration);
        }
        // Pause, speed and loop come here too, with the time unchanged and `start` false. If the
        // panel cannot take the moment, play stops and nothing is published.
        if (!panel_->ApplyScenario(scenario_time_, start, &error)) {
            playing_ = false;
            SendError(response, 400, error);
            return;
        }
        json = ScenarioJson();
        // Taken under the same lock as the player's state, so both events describe the same
        // moment.
        variables = panel_->Variables();
    }
    WakePanel();
    hub_.Publish("scenario", json);
    hub_.Publish("variables", VariablesJson(variables));
    PublishFailures();
    response.set_content(json, kJson);
}

void PreviewServer::LoadScenario(const httplib::Request& request, httplib::Response& response) {
    std::string error;
    // The mutex is passed unlocked because the panel locks it itself; holding it here would
    // deadlock, as std::mutex is not recursive.
    if (!panel_->LoadScenario(request.body, panel_mutex_, &error)) {
        SendError(response, 400, error);
        return;
    }
    std::string json;
    std::vector<std::string> warnings;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        // The old position may lie beyond the new scenario's end, say 90 seconds into one of 60,
        // so the player stops and returns to 0. Speed and loop keep their settings.
        playing_ = false;
        scenario_time_ = 0;
        json = ScenarioJson();
        warnings = panel_->Scenario().warnings;
    }
    // Printed from a copy after the lock is released, so slow output does not hold up the panel.
    // Warnings do not fail the request.
    for (const std::string& warning : warnings) std::fprintf(stderr, "panelhost: scenario: warning: %s\n", warning.c_str());
    hub_.Publish("scenario", json);
    response.set_content(json, kJson);
}
