// The JSON views of the panel: free ones over what PreviewPanel reports, and
// the server's own state and scenario views.
#include "encoding/hex_text.h"
#include "host/preview/preview_views.h"

#include <cstdio>

#include "host/preview/json_writer.h"
#include "host/preview/preview_server.h"

namespace {

// The names go into the JSON between quotes without passing through JsonString, so a new one must
// need no escaping.
const char* SoundKindName(PreviewSoundKind kind) {
    switch (kind) {
    case PreviewSoundKind::Started: return "started";
    case PreviewSoundKind::Volume: return "volume";
    case PreviewSoundKind::Ended: return "ended";
    }
    // Reached only by a value outside the cases above. With no default case, a compiler that warns
    // about switches can point out a kind added later.
    return "unknown";
}

}  // namespace

// Builds a JSON array in the order given, and an empty list gives "[]".
std::string VariablesJson(const std::vector<PreviewVariable>& variables) {
    std::string json = "[";
    for (const PreviewVariable& variable : variables) {
        const PreviewControl& control = variable.control;
        // The opening bracket is the one character present before the first entry, so a size above
        // 1 means that an entry already stands there and needs a comma after it.
        if (json.size() > 1) json += ',';
        // The id goes out twice, as a decimal number and as hex text. The unit also appears twice:
        // the outer one belongs to the variable, the inner one to its control, and the two may
        // differ.
        json += "{\"id\":" + std::to_string(variable.id) + ",\"hex\":" + JsonString(HexText(variable.id)) +
                ",\"name\":" + JsonString(variable.name) + ",\"unit\":" + JsonString(variable.unit) +
                ",\"value\":" + JsonNumber(variable.value) + ",\"control\":{\"min\":" + JsonNumber(control.min) +
                ",\"max\":" + JsonNumber(control.max) + ",\"step\":" + JsonNumber(control.step) +
                ",\"scale\":" + JsonNumber(control.scale) + ",\"unit\":" + JsonString(control.unit) +
                ",\"decimals\":" + std::to_string(control.decimals) + "}}";
    }
    return json + "]";
}

// Gives one object without a comma or brackets, so the caller joins several into an array. The
// help and event ids become hex text even when they are zero, unlike the variable id in
// ElementsJson.
std::string AreaJson(const PreviewMouseArea& area) {
    return "{\"gauge\":" + JsonString(area.gauge) + ",\"x\":" + std::to_string(area.x) +
           ",\"y\":" + std::to_string(area.y) + ",\"w\":" + std::to_string(area.w) +
           ",\"h\":" + std::to_string(area.h) + ",\"cursor\":" + std::to_string(area.cursor) +
           ",\"help\":" + JsonString(HexText(area.help_id)) + ",\"event\":" + JsonString(HexText(area.event_id)) + "}";
}

std::string FailuresJson(const std::vector<PreviewFailure>& failures) {
    std::string json = "[";
    for (const PreviewFailure& failure : failures) {
        if (json.size() > 1) json += ',';
        // The parentheses around the choice are needed because + binds tighter than ?:. A failure
        // with key 3 that is not raised gives "key":3 and "raised":false, a JSON boolean rather
        // than a string.
        json += "{\"key\":" + std::to_string(failure.key) + ",\"name\":" + JsonString(failure.name) +
                ",\"raised\":" + (failure.raised ? "true" : "false") + "}";
    }
    return json + "]";
}

std::string ElementsJson(const std::vector<PreviewElement>& elements) {
    std::string json = "[";
    for (const PreviewElement& e : elements) {
        if (json.size() > 1) json += ',';
        // Two fields have a form for "none": a zero var_id gives an empty string instead of a hex
        // zero, and an element that was not costed gives null, which the reader can tell from a
        // cost of 0. The object stays open after "table":[ for the loop below to fill.
        json += "{\"gauge_index\":" + std::to_string(e.gauge_index) + ",\"index\":" + std::to_string(e.index) +
                ",\"gauge\":" + JsonString(e.gauge) + ",\"kind\":" + JsonString(e.kind) +
                ",\"resource\":" + std::to_string(e.resource_id) +
                ",\"variable\":" + JsonString(e.var_id ? HexText(e.var_id) : "") + ",\"value\":" + JsonNumber(e.value) +
                ",\"angle\":" + JsonNumber(e.angle) + ",\"state\":" + std::to_string(e.state) +
                ",\"states\":" + std::to_string(e.state_count) +
                ",\"failure_action\":" + std::to_string(e.failure_action) + ",\"failure\":" + JsonString(e.failure) +
                ",\"shown\":" + (e.shown ? "true" : "false") + ",\"drawn\":" + (e.drawn ? "true" : "false") +
                ",\"x\":" + std::to_string(e.x) + ",\"y\":" + std::to_string(e.y) + ",\"w\":" + std::to_string(e.w) +
                ",\"h\":" + std::to_string(e.h) + ",\"pivot_x\":" + std::to_string(e.pivot_x) +
                ",\"pivot_y\":" + std::to_string(e.pivot_y) +
                ",\"cost\":" + (e.costed ? std::to_string(e.cost) : "null") +
                ",\"gauge_cost\":" + std::to_string(e.gauge_cost) + ",\"cost_unit\":" + JsonString(e.cost_unit) +
                ",\"table\":[";
        // Each table point becomes a [value, angle] pair, in table order. The comma depends on the
        // index here, since json already holds text before the first point. An empty table gives
        // [].
        for (size_t i = 0; i < e.table.size(); ++i) {
            if (i) json += ',';
            json += "[" + JsonNumber(e.table[i].value) + "," + JsonNumber(e.table[i].angle) + "]";
        }
        json += "]}";
    }
    return json + "]";
}

std::string SoundEventJson(const PreviewSoundEvent& sound) {
    // The std::string comes first because two C strings cannot be joined with +.
    return std::string("{\"kind\":\"") + SoundKindName(sound.kind) + "\",\"buffer\":" +
           std::to_string(sound.buffer_id) + ",\"gauge\":" + JsonString(sound.gauge) +
           ",\"volume\":" + std::to_string(sound.volume) + "}";
}

// Takes panel_mutex_ for the whole build, so that variables, modules and scenario describe the
// same moment. The mutex is not recursive: a caller that already holds it must not call this, and
// nothing called from here may lock it again.
std::string PreviewServer::StateJson() {
    std::lock_guard<std::mutex> lock(panel_mutex_);
    std::string json = "{\"variables\":" + VariablesJson(panel_->Variables());
    json += ",\"areas\":[";
    // A flag is used because json already has content, so the size test of the array builders
    // above would put a comma before the first area.
    bool first = true;
    for (const PreviewMouseArea& area : panel_->MouseAreas()) {
        if (!first) json += ',';
        first = false;
        json += AreaJson(area);
    }
    json += "],\"failures\":" + FailuresJson(panel_->Failures());
    json += ",\"modules\":[";
    const std::vector<PreviewModule> modules = panel_->Modules();
    for (size_t i = 0; i < modules.size(); ++i) {
        // Entry i of modules_ describes module i of the panel, so both lists must keep the same
        // order. A module without an entry is shown with the defaults, version 1 and no error.
        const ModuleStatus status = i < modules_.size() ? modules_[i] : ModuleStatus{};
        if (i) json += ',';
        json += "{\"index\":" + std::to_string(i) + ",\"gauge\":" + JsonString(modules[i].gauge) +
                ",\"path\":" + JsonString(modules[i].path) + ",\"x\":" + std::to_string(modules[i].x) +
                ",\"y\":" + std::to_string(modules[i].y) + ",\"version\":" + std::to_string(status.version) +
                ",\"error\":" + JsonString(status.error) + "}";
    }
    json += "],\"render_error\":" + JsonString(render_error_);
    // ScenarioJson takes no lock itself and relies on the one held here.
    json += ",\"scenario\":" + ScenarioJson();
    // The render command draws the panel on the host it runs on now.
    std::vector<std::string> render_args = options_.render_args;
    // Each choice adds two arguments, so two choices lengthen the list by four. They go into a
    // local copy, as options_.render_args would otherwise grow with every call.
    for (const std::string& choice : NonDefaultChoices(panel_->Host())) render_args.insert(render_args.end(), {"--host", choice});
    json += ",\"render_args\":" + JsonStrings(render_args);
    json += ",\"compare\":" + CompareJson();
    json += ",\"frame\":" + std::to_string(hub_.frame()) + "}";
    return json;
}

// Joins two sources: name, duration and warnings come from the panel's scenario, while time,
// playing, speed and loop are the server's own player fields. The lock keeps the two in step.
std::string PreviewServer::ScenarioJson() {
    const PreviewScenario scenario = panel_->Scenario();
    return "{\"name\":" + JsonString(scenario.name) + ",\"duration\":" + JsonNumber(scenario.duration) +
           ",\"time\":" + JsonNumber(scenario_time_) + ",\"playing\":" + (playing_ ? "true" : "false") +
           ",\"speed\":" + JsonNumber(speed_) + ",\"loop\":" + (loop_ ? "true" : "false") +
           ",\"warnings\":" + JsonStrings(scenario.warnings) + "}";
}
