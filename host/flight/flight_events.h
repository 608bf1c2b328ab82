// What happened during a flight, as the events file lists it: lamps lit and
// dark, icons changed, sounds started and ended, failures and clicks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/cockpit/panel.h"
#include "host/flight/flight.h"

// What every icon of every gauge shows: a lamp's icon 1 lit or 0 dark, by
// the catalogue's rule for "lit"; any other icon its state.
std::vector<std::vector<uint32_t>> IconStates(const Panel& panel);

// Logs icons that changed since the step before: lamps lighting and going
// dark (each lamp's first state too), other icons' new states.
void CollectIconEvents(const Panel& panel, bool first, double t, std::vector<std::vector<uint32_t>>* before,
                       std::vector<FlightEvent>* events);

// Logs what the sound device did, each sound by the gauge that owns its
// buffer; a volume only when a buffer's changes. `volumes`: the last volume
// of each buffer (device id).
void CollectSoundEvents(const Panel& panel, double t, std::map<uint32_t, int32_t>* volumes,
                        std::vector<FlightEvent>* events);

// The events file: "time,source,event,detail", one row per event.
bool WriteEvents(const std::vector<FlightEvent>& events, const std::string& path, std::string* error);
