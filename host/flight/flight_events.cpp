/*
 * Turns the state of the panel and the reports of the sound device into a list of changes, and
 * writes that list as CSV. At each step CollectIconEvents compares the icons with the copy kept
 * from the step before, while CollectSoundEvents translates the reported sounds and leaves out
 * repeated volumes. Both append to the caller's event list. The caller also keeps the earlier icon
 * states and the last volumes, and must pass the same ones at every step.
 */
#include "host/flight/flight_events.h"

#include <cstdio>

#include "host/flight/sound_track.h"

namespace {

// Hundredths of a second: events at 1.001 and 1.004 both print as 1.00 and keep only their order
// in the file.
std::string Seconds(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", t);
    return text;
}

// Quotes a field only when it holds a comma or a quote, and doubles the quotes inside: a"b becomes
// "a""b".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

// The outer index is the gauge, the inner one counts its icons in catalogue order and skips other
// elements. CollectIconEvents walks the catalogue the same way, so the two loops must keep the
// same filter.
std::vector<std::vector<uint32_t>> IconStates(const Panel& panel) {
    std::vector<std::vector<uint32_t>> states;
    const std::vector<CatalogueGauge>& catalogue = panel.catalogue().gauges();
    for (size_t g = 0; g < panel.gauges().size(); ++g) {
        const Gauge& gauge = *panel.gauges()[g];
        states.emplace_back();
        for (const CatalogueElement& e : catalogue[g].elements) {
            if (e.kind != ElementKind::kIcon) continue;
            const bool lamp = static_cast<int>(e.index) == catalogue[g].lamp;
            states.back().push_back(lamp ? LampLit(gauge, catalogue[g]) : gauge.elements()[e.index].state);
        }
    }
    return states;
}

// `before` is not read on the first step and may be empty then; later it must come from the same
// panel, as it is indexed without a check.
void CollectIconEvents(const Panel& panel, bool first, double t, std::vector<std::vector<uint32_t>>* before,
                       std::vector<FlightEvent>* events) {
    std::vector<std::vector<uint32_t>> now = IconStates(panel);
    const std::vector<CatalogueGauge>& catalogue = panel.catalogue().gauges();
    for (size_t g = 0; g < now.size(); ++g) {
        const int gauge = static_cast<int>(g);
        const std::string& name = catalogue[g].name;
        size_t k = 0;
        for (const CatalogueElement& e : catalogue[g].elements) {
            if (e.kind != ElementKind::kIcon) continue;
            const uint32_t shown = now[g][k], was = first ? 0 : (*before)[g][k];
            // Advances for unchanged icons too, or the following icons would be compared with
            // their neighbours' states.
            ++k;
            // On the first step `was` is 0, which would make a dark lamp look unchanged, so
            // `first` forces its event. Other icons log nothing on that step.
            if (static_cast<int>(e.index) == catalogue[g].lamp) {
                if (first || shown != was) events->push_back(FlightEvent::Lamp(t, gauge, name, shown != 0));
            } else if (!first && shown != was) {
                events->push_back(FlightEvent::Icon(t, gauge, name, shown));
            }
        }
    }
    *before = now;
}

void CollectSoundEvents(const Panel& panel, double t, std::map<uint32_t, int32_t>* volumes,
                        std::vector<FlightEvent>* events) {
    for (const SoundEvent& s : TakeHeardSoundEvents(true)) {
        FlightEvent e;
        e.time = t;
        // Whatever is not one of the four kinds named here is taken as a volume change.
        e.kind = s.kind == SOUND_EVENT_PLAY_STARTED    ? EventKind::kSoundStarted
                 : s.kind == SOUND_EVENT_PLAY_ENDED    ? EventKind::kSoundEnded
                 : s.kind == SOUND_EVENT_BUFFER_LOST   ? EventKind::kSoundBufferLost
                 : s.kind == SOUND_EVENT_BUFFER_RESTORED ? EventKind::kSoundBufferRestored
                                                         : EventKind::kSoundVolume;
        if (e.kind == EventKind::kSoundVolume) {
            auto known = volumes->find(s.buffer_id);
            // Keyed by device id, because the numbers used in events start again at 1 for each
            // gauge. Volumes of -600, -600, -1200 on one buffer log the first and the third.
            if (known != volumes->end() && known->second == s.volume) continue;
            (*volumes)[s.buffer_id] = s.volume;
        }
        const SoundOwner owner = panel.catalogue().OwnerOf(s.buffer_id);
        e.gauge = owner.gauge;
        if (owner.gauge >= 0) e.gauge_name = panel.catalogue().gauges()[static_cast<size_t>(owner.gauge)].name;
        e.buffer = owner.gauge >= 0 ? static_cast<uint32_t>(owner.number) : s.buffer_id;
        e.position = s.position;
        e.volume = s.volume;
        events->push_back(e);
    }
}

bool WriteEvents(const std::vector<FlightEvent>& events, const std::string& path, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "w");
    bool ok = file && std::fprintf(file, "time,source,event,detail\n") > 0;
    for (const FlightEvent& e : events) {
        if (!ok) break;
        ok = std::fprintf(file, "%s,%s,%s,%s\n", Seconds(e.time).c_str(), CsvField(EventSource(e)).c_str(),
                          EventWord(e.kind), CsvField(EventDetail(e)).c_str()) > 0;
    }
    // Written text may still sit in the stream's buffer, so a full disk can show up only at the
    // close. The file is closed after a failed write as well.
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) *error = path + ": cannot write the events file";
    return ok;
}
