// What happened during a flight, as the events file lists it: lamps lit and
// dark, icons changed, sounds started and ended, failures and clicks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/cockpit/panel.h"
#include "host/flight/flight.h"

// Icon states of every gauge, to notice lamps lighting and going dark.
std::vector<std::vector<uint32_t>> IconStates(const Panel& panel);

bool IsLamp(const Gauge& gauge);

// Logs icons that changed since the step before: lamps lighting and going
// dark (each lamp's first state too), other icons' new states.
void CollectIconEvents(const Panel& panel, bool first, double t, std::vector<std::vector<uint32_t>>* before,
                       std::vector<FlightEvent>* events);

// Logs what the sound device did; a volume only when a buffer's changes.
void CollectSoundEvents(double t, std::map<std::string, int32_t>* volumes, std::vector<FlightEvent>* events);

bool WriteEvents(const std::vector<FlightEvent>& events, const std::string& path, std::string* error);
