// Where a scenario puts the panel at a moment: the one rule every player
// follows (fly, and check and compare through it, and the preview's player,
// playing or scrubbing), so one CSV moves the panel the same way everywhere.
//
// Play goes in steps. A step either starts play at t (a flight's first step,
// the preview's player jumping there) or moves on from the step before:
//   variables  a track drives its variable at its value at t (its first
//              value before its first row) up to the first step at or past
//              its last row; after that the variable is free, so clicks and
//              the user can move it. A start sets every track once, a track
//              already over at its last value.
//   failures   a start sets every key the scenario names as the rows before
//              t leave it (clear before its first row); then the rows at or
//              since the step before, up to t, are applied in order.
//   clicks     the clicks since the step before, up to t; a start clicks
//              only those at t itself: a part of a log starts where the log
//              stood.
// A row belongs to the step at or after its time (within 1e-9 s).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/cockpit/panel.h"
#include "host/flight/scenario.h"

struct ScenarioVariable {
    uint32_t id;
    double value;  // raw host units
};

struct ScenarioState {
    std::vector<ScenarioVariable> variables;  // the variables the scenario drives at this step
    std::vector<ScenarioFailure> standing;    // a start: each key as the rows before it leave it
    std::vector<ScenarioFailure> failures;    // the failure rows of this step, in order
    std::vector<ScenarioClick> clicks;        // the clicks of this step, in order
};

// The scenario's state at `t`; `previous` is the time of the step before,
// or none when play starts at `t`.
ScenarioState ScenarioStateAt(const Scenario& scenario, double t, std::optional<double> previous);

// Puts `state` on the panel: variables, standing keys, this step's failure
// rows, then its clicks. The clicks' outcomes, in the order of state.clicks.
std::vector<PanelClick> ApplyScenarioState(Panel& panel, const ScenarioState& state);
