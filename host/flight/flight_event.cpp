/*
 * Builds the typed records of a flight's events and turns them into words for files and people.
 * Each factory fills in its kind's own fields and leaves the others at their defaults, so equality
 * can compare field by field without looking at the kind. EventText joins the source, the word
 * from the table and the detail; the same three parts also serve singly as columns of the events
 * file.
 */
#include "host/flight/flight_event.h"

#include "encoding/hex_text.h"

namespace {

// Indexed by the kind's number, so the words must stand in the order of EventKind; a kind added in
// the middle needs its word in the same place.
constexpr const char* kEventWords[] = {
    "lamp_lit",        // kLampLit
    "lamp_dark",       // kLampDark
    "icon_state",      // kIconState
    "sound_started",   // kSoundStarted
    "sound_ended",     // kSoundEnded
    "volume",          // kSoundVolume
    "buffer_lost",     // kSoundBufferLost
    "buffer_restored", // kSoundBufferRestored
    "failure_raised",  // kFailureRaised
    "failure_cleared", // kFailureCleared
    "click",           // kClick
};
// Compares counts only: it stops the build when a word is missing, but two words in the wrong
// order still compile.
static_assert(sizeof kEventWords / sizeof kEventWords[0] == static_cast<size_t>(EventKind::kCount),
              "one word per event kind");

bool IsSound(EventKind kind) {
    return kind == EventKind::kSoundStarted || kind == EventKind::kSoundEnded || kind == EventKind::kSoundVolume ||
           kind == EventKind::kSoundBufferLost || kind == EventKind::kSoundBufferRestored;
}

}  // namespace

const char* EventWord(EventKind kind) {
    // kCount and anything above it give "unknown" instead of reading past the table.
    return kind < EventKind::kCount ? kEventWords[static_cast<size_t>(kind)] : "unknown";
}

FlightEvent FlightEvent::Lamp(double time, int gauge, const std::string& name, bool lit) {
    FlightEvent e;
    e.time = time;
    e.kind = lit ? EventKind::kLampLit : EventKind::kLampDark;
    e.gauge = gauge;
    e.gauge_name = name;
    return e;
}

FlightEvent FlightEvent::Icon(double time, int gauge, const std::string& name, uint32_t state) {
    FlightEvent e;
    e.time = time;
    e.kind = EventKind::kIconState;
    e.gauge = gauge;
    e.gauge_name = name;
    e.state = state;
    return e;
}

FlightEvent FlightEvent::Failure(double time, uint32_t key, bool raised) {
    FlightEvent e;
    e.time = time;
    e.kind = raised ? EventKind::kFailureRaised : EventKind::kFailureCleared;
    e.key = key;
    return e;
}

FlightEvent FlightEvent::Click(double time, int gauge, const std::string& name, int x, int y, bool in_area,
                               uint32_t event_id) {
    FlightEvent e;
    e.time = time;
    e.kind = EventKind::kClick;
    e.gauge = gauge;
    // A click on no gauge drops whatever name was passed, so the name stays empty whenever gauge
    // is -1.
    e.gauge_name = gauge >= 0 ? name : "";
    e.x = x;
    e.y = y;
    e.in_area = in_area;
    // A miss carries event 0 whatever the caller passed, so two misses at the same point and time
    // compare equal.
    e.event_id = in_area ? event_id : 0;
    return e;
}

bool operator==(const FlightEvent& a, const FlightEvent& b) {
    // Times are compared exactly, with no tolerance: 0.1 + 0.2 and 0.3 would count as different
    // moments.
    return a.time == b.time && a.kind == b.kind && a.gauge == b.gauge && a.gauge_name == b.gauge_name &&
           a.state == b.state && a.key == b.key && a.x == b.x && a.y == b.y && a.in_area == b.in_area &&
           a.event_id == b.event_id && a.buffer == b.buffer && a.position == b.position && a.volume == b.volume;
}

std::string EventSource(const FlightEvent& e) {
    // The gauge decides first, so a sound that a gauge owns is listed under the gauge's name and
    // only an unowned one as "sound".
    if (e.gauge >= 0) return e.gauge_name;
    return IsSound(e.kind) ? "sound" : "panel";
}

std::string EventDetail(const FlightEvent& e) {
    const std::string buffer = "buffer " + std::to_string(e.buffer);
    switch (e.kind) {
    case EventKind::kLampLit:
    case EventKind::kLampDark:
    // Named here, with no default label, so that a compiler which checks switches over enums can
    // point out a kind added later.
    case EventKind::kCount: return "";
    case EventKind::kIconState: return "state " + std::to_string(e.state);
    case EventKind::kSoundStarted:
        return buffer + " at byte " + std::to_string(e.position) + ", volume " + std::to_string(e.volume);
    case EventKind::kSoundEnded:
    case EventKind::kSoundBufferLost:
    case EventKind::kSoundBufferRestored: return buffer;
    case EventKind::kSoundVolume: return buffer + " " + std::to_string(e.volume);
    case EventKind::kFailureRaised:
    case EventKind::kFailureCleared: return "key " + std::to_string(e.key);
    case EventKind::kClick:
        // A click at 120,40 that hits no area reads "120:40 no area".
        return std::to_string(e.x) + ":" + std::to_string(e.y) +
               (e.in_area ? " event " + HexText(e.event_id) : " no area");
    }
    // Reached only by a value that is none of the enumerators, since each of them returns above.
    return "";
}

std::string EventText(const FlightEvent& e) {
    const std::string detail = EventDetail(e);
    return EventSource(e) + " " + EventWord(e.kind) + (detail.empty() ? "" : " " + detail);
}
