#include "host/flight/flight_events.h"

#include <cstdio>
#include <cstdlib>

#include "host/flight/sound_track.h"
#include "panel/gauge_records.h"

namespace {

std::string Seconds(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", t);
    return text;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

bool IsLamp(const Gauge& gauge) { return gauge.name().find("lamp") != std::string::npos; }

std::vector<std::vector<uint32_t>> IconStates(const Panel& panel) {
    std::vector<std::vector<uint32_t>> states;
    for (const auto& g : panel.gauges()) {
        states.emplace_back();
        for (const GaugeElement& e : g->elements())
            if (e.type == ELEMENT_ICON) states.back().push_back(e.state);
    }
    return states;
}

void CollectIconEvents(const Panel& panel, bool first, double t, std::vector<std::vector<uint32_t>>* before,
                       std::vector<FlightEvent>* events) {
    std::vector<std::vector<uint32_t>> now = IconStates(panel);
    for (size_t g = 0; g < now.size(); ++g) {
        const Gauge& gauge = *panel.gauges()[g];
        for (size_t k = 0; k < now[g].size(); ++k) {
            if (!first && now[g][k] == (*before)[g][k]) continue;
            if (IsLamp(gauge))
                events->push_back({t, gauge.name(), now[g][k] ? "lamp_lit" : "lamp_dark", ""});
            else if (!first)
                events->push_back({t, gauge.name(), "icon_state", "state " + std::to_string(now[g][k])});
        }
    }
    *before = now;
}

void CollectSoundEvents(double t, std::map<std::string, int32_t>* volumes, std::vector<FlightEvent>* events) {
    for (const DeviceEvent& e : TakeSoundEvents()) {
        if (e.what == "volume") {
            std::string buffer = e.detail.substr(0, e.detail.rfind(' '));
            int32_t volume = std::atoi(e.detail.c_str() + e.detail.rfind(' ') + 1);
            auto known = volumes->find(buffer);
            if (known != volumes->end() && known->second == volume) continue;
            (*volumes)[buffer] = volume;
        }
        events->push_back({t, "sound", e.what, e.detail});
    }
}

bool WriteEvents(const std::vector<FlightEvent>& events, const std::string& path, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "w");
    bool ok = file && std::fprintf(file, "time,source,event,detail\n") > 0;
    for (const FlightEvent& e : events) {
        if (!ok) break;
        ok = std::fprintf(file, "%s,%s,%s,%s\n", Seconds(e.time).c_str(), CsvField(e.source).c_str(),
                          e.what.c_str(), CsvField(e.detail).c_str()) > 0;
    }
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) *error = path + ": cannot write the events file";
    return ok;
}
