// Where two flights' event logs part: events at the same step in both, in
// any order, are equal; what is left is paired up step by step.
#pragma once

#include <optional>
#include <vector>

#include "host/flight/flight.h"

struct EventDifference {
    double time;
    std::optional<FlightEvent> a, b;  // one side missing: the event happened in one flight only
};

// In time order.
std::vector<EventDifference> DifferingEvents(const std::vector<FlightEvent>& a, const std::vector<FlightEvent>& b);
