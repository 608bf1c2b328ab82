/*
 * Merges two event logs by time and returns what does not match. Each pass takes the earliest time
 * still unread, lifts that step's events out of both logs, cancels equal ones and pairs the
 * leftovers. Both logs must be in time order, since the two read positions only move forward.
 */
#include "host/proof/event_difference.h"

#include <algorithm>

namespace {

// The events of `log` from `*next` on at time `t`; moves `*next` past them.
std::vector<FlightEvent> TakeStep(const std::vector<FlightEvent>& log, double t, size_t* next) {
    std::vector<FlightEvent> step;
    for (; *next < log.size() && log[*next].time == t; ++*next) step.push_back(log[*next]);
    return step;
}

}  // namespace

std::vector<EventDifference> DifferingEvents(const std::vector<FlightEvent>& a, const std::vector<FlightEvent>& b) {
    std::vector<EventDifference> differences;
    size_t next_a = 0, next_b = 0;
    while (next_a < a.size() || next_b < b.size()) {
        // Both flights step at the very same times, so a step's time matches exactly.
        double t = next_a < a.size() ? a[next_a].time : b[next_b].time;
        // The smaller of the two next times, so a step logged in one flight only is still visited.
        // At least one event is taken per pass, which ends the loop.
        if (next_b < b.size()) t = std::min(t, b[next_b].time);
        std::vector<FlightEvent> only_a = TakeStep(a, t, &next_a);
        std::vector<FlightEvent> only_b = TakeStep(b, t, &next_b);
        // Each event of B cancels one of A, so repeats count: two equal events in A against one in
        // B leave one over.
        for (auto e = only_a.begin(); e != only_a.end();) {
            auto match = std::find_if(only_b.begin(), only_b.end(), [&](const FlightEvent& f) { return *e == f; });
            if (match == only_b.end()) {
                ++e;
                continue;
            }
            only_b.erase(match);
            e = only_a.erase(e);
        }
        // Leftovers are paired by position, not by likeness: two in A and one in B give one full
        // pair and one entry with only A.
        for (size_t i = 0; i < std::max(only_a.size(), only_b.size()); ++i) {
            EventDifference d{t, std::nullopt, std::nullopt};
            if (i < only_a.size()) d.a = only_a[i];
            if (i < only_b.size()) d.b = only_b[i];
            differences.push_back(d);
        }
    }
    return differences;
}
