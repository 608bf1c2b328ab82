// What one gauge's routines and value callbacks cost since its last update
// began, each call under its own name: a routine's own figure leaves out the
// calls nested in it (the value callbacks a GaugeUpdate runs through
// UpdateElements), which are counted under theirs, so the figures add up to
// the whole. Counts come from the module backend (CostCount): guest
// instructions on the emulated CPU, nanoseconds natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/elements/element_vocabulary.h"

struct CallCost {
    std::string name;   // "GaugeUpdate", "callback 8201 (needle)"
    int element = -1;   // the element whose value callback this is; -1 for a routine
    uint32_t calls = 0; // calls since the update began; 0: not run in it
    uint64_t amount = 0;
};

class GaugeCost {
public:
    // Where a call began: the running count and what the calls finished by
    // then took.
    struct Mark {
        uint64_t start = 0;
        uint64_t finished = 0;
    };
    Mark Begin(uint64_t now) const { return {now, finished_}; }
    // A routine begins: listed from now on, before the callbacks it runs.
    Mark BeginRoutine(uint64_t now, const char* routine);
    // The call begun at `mark` ended at count `now`.
    void EndRoutine(const Mark& mark, uint64_t now, const char* routine);
    void EndCallback(const Mark& mark, uint64_t now, int element, uint32_t resource_id, ElementKind kind);

    // A new update begins: every figure back to nothing (the names stay, so
    // the steps after the first allocate nothing).
    void Clear();

    // In the order first called; entries with calls == 0 did not run since
    // the update began.
    const std::vector<CallCost>& calls() const { return calls_; }
    // Everything the gauge's calls took since the update began.
    uint64_t total() const { return finished_; }
    // The value callback of element `element` since the update began; 0 when
    // it did not run.
    uint64_t ElementCost(int element) const;

    // Names a value callback so a designer knows it: by the element's
    // resource id and kind.
    static std::string CallbackName(uint32_t resource_id, ElementKind kind);

private:
    CallCost& RoutineEntry(const char* routine);
    // The call's own cost: what it took, less the calls that finished within it.
    uint64_t Own(const Mark& mark, uint64_t now);

    std::vector<CallCost> calls_;
    uint64_t finished_ = 0;  // the outermost calls finished since the update began, in full
};
