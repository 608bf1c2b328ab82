/*
 * Charges each finished call for its own share of a running count, filed under the routine's name
 * or the element's index. Begin saves the count and the finished total in a Mark, and Own compares
 * both at the end. Marks must close innermost first, and Clear belongs between outermost calls,
 * since it resets the total that marks refer to.
 */
#include "host/gauge/gauge_cost.h"

uint64_t GaugeCost::Own(const Mark& mark, uint64_t now) {
    const uint64_t took = now >= mark.start ? now - mark.start : 0;
    const uint64_t nested = finished_ - mark.finished;
    // The time taken already covers the nested calls, so it replaces their sum: a routine running
    // from 100 to 160 around a callback of 20 raises finished_ by 60 and costs 40 itself.
    finished_ = mark.finished + took;
    return took >= nested ? took - nested : 0;
}

CallCost& GaugeCost::RoutineEntry(const char* routine) {
    for (CallCost& c : calls_)
        if (c.element < 0 && c.name == routine) return c;
    calls_.push_back({routine, -1, 0, 0});
    return calls_.back();
}

GaugeCost::Mark GaugeCost::BeginRoutine(uint64_t now, const char* routine) {
    RoutineEntry(routine);
    return Begin(now);
}

void GaugeCost::EndRoutine(const Mark& mark, uint64_t now, const char* routine) {
    const uint64_t own = Own(mark, now);
    // Looked up afresh because callbacks may have grown calls_ since the routine began, which can
    // move its entries.
    CallCost& c = RoutineEntry(routine);
    ++c.calls;
    c.amount += own;
}

void GaugeCost::EndCallback(const Mark& mark, uint64_t now, int element, uint32_t resource_id, ElementKind kind) {
    const uint64_t own = Own(mark, now);
    for (CallCost& c : calls_)
        if (c.element == element) {
            ++c.calls;
            c.amount += own;
            return;
        }
    calls_.push_back({CallbackName(resource_id, kind), element, 1, own});
}

void GaugeCost::Clear() {
    for (CallCost& c : calls_) c.calls = 0, c.amount = 0;
    finished_ = 0;
}

uint64_t GaugeCost::ElementCost(int element) const {
    for (const CallCost& c : calls_)
        if (c.element == element) return c.amount;
    return 0;
}

std::string GaugeCost::CallbackName(uint32_t resource_id, ElementKind kind) {
    return "callback " + std::to_string(resource_id) + " (" + ElementKindWord(kind) + ")";
}
