// What happened during a flight, as typed values: when, which gauge, what
// kind of thing, and that kind's own fields. Writers turn them into text,
// CSV or JSON with the functions here; nothing reads an event back from its
// text.
#pragma once

#include <cstdint>
#include <string>

// The kinds of event, each with its word (the events file's `event` column)
// in one table beside it.
enum class EventKind : uint8_t {
    kLampLit,         // a lamp lit, or was lit at the start
    kLampDark,        // a lamp went dark, or was dark at the start
    kIconState,       // another icon showed a new state
    kSoundStarted,    // a gauge's sound buffer started playing
    kSoundEnded,      // it played to its end
    kSoundVolume,     // its volume changed
    kSoundBufferLost,      // the sound device took its buffer's memory
    kSoundBufferRestored,  // and gave it back, to be written again
    kFailureRaised,   // the scenario raised a failure key
    kFailureCleared,  // and cleared it
    kClick,           // the scenario clicked the panel
    kCount
};

// "lamp_lit", "sound_started", "click"...
const char* EventWord(EventKind kind);

struct FlightEvent {
    double time = 0;
    EventKind kind = EventKind::kClick;
    int gauge = -1;          // index on the panel; -1 for the panel itself (a failure, a click on no gauge)
    std::string gauge_name;  // the gauge's name; empty when gauge is -1

    // kIconState: the state shown.
    uint32_t state = 0;
    // kFailureRaised, kFailureCleared: the key.
    uint32_t key = 0;
    // kClick: where, and the event the area hit sent.
    int x = 0, y = 0;
    bool in_area = false;
    uint32_t event_id = 0;
    // Sounds: the buffer's number among its gauge's buffers, from 1 (the
    // sound device's own id when no gauge owns it), where it started and
    // its volume (hundredths of a decibel).
    uint32_t buffer = 0;
    uint32_t position = 0;
    int32_t volume = 0;

    static FlightEvent Lamp(double time, int gauge, const std::string& name, bool lit);
    static FlightEvent Icon(double time, int gauge, const std::string& name, uint32_t state);
    static FlightEvent Failure(double time, uint32_t key, bool raised);
    static FlightEvent Click(double time, int gauge, const std::string& name, int x, int y, bool in_area,
                             uint32_t event_id);
};

// Every field alike.
bool operator==(const FlightEvent& a, const FlightEvent& b);
inline bool operator!=(const FlightEvent& a, const FlightEvent& b) { return !(a == b); }

// The events file's `source` column: the gauge's name, "panel" for a failure
// or a click on no gauge, "sound" for a sound no gauge owns.
std::string EventSource(const FlightEvent& e);
// Its `detail` column: "state 2", "key 3", "120:40 event 0x10169",
// "buffer 1 at byte 0, volume 0"; empty for a lamp.
std::string EventDetail(const FlightEvent& e);
// One line for people: "TVK_lamp.press lamp_lit", "panel failure_raised key 3".
std::string EventText(const FlightEvent& e);
