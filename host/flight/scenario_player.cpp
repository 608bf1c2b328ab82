#include "host/flight/scenario_player.h"

#include <algorithm>

namespace {

// Rows within this of a step belong to it: step times are sums of a step's
// length and carry its rounding.
constexpr double kSlack = 1e-9;

// The rows of this step, from `rows` ordered by time: a start takes those at
// t itself, a step those since the step before, up to t.
template <typename Row>
std::vector<Row> RowsOfStep(const std::vector<Row>& rows, double t, std::optional<double> previous) {
    auto first = std::partition_point(rows.begin(), rows.end(), [&](const Row& row) {
        return previous ? row.time <= *previous + kSlack : row.time < t - kSlack;
    });
    auto end = std::partition_point(first, rows.end(), [&](const Row& row) { return row.time <= t + kSlack; });
    return std::vector<Row>(first, end);
}

// Each key the scenario names, as its rows before `t` leave it: first the
// keys clear, then the raised ones in the order they were raised (the order
// a panel keeps them in had it played those rows).
std::vector<ScenarioFailure> StandingKeys(const std::vector<ScenarioFailure>& rows, double t) {
    std::vector<uint32_t> named, raised;
    for (const ScenarioFailure& row : rows) {
        if (std::find(named.begin(), named.end(), row.key) == named.end()) named.push_back(row.key);
        if (row.time >= t - kSlack) continue;
        raised.erase(std::remove(raised.begin(), raised.end(), row.key), raised.end());
        if (row.active) raised.push_back(row.key);
    }
    std::vector<ScenarioFailure> standing;
    for (uint32_t key : named)
        if (std::find(raised.begin(), raised.end(), key) == raised.end()) standing.push_back({t, key, false});
    for (uint32_t key : raised) standing.push_back({t, key, true});
    return standing;
}

}  // namespace

ScenarioState ScenarioStateAt(const Scenario& scenario, double t, std::optional<double> previous) {
    ScenarioState state;
    for (const ScenarioTrack& track : scenario.tracks) {
        if (track.points.empty()) continue;
        // Once a step has passed the track's last row, the variable is free.
        if (previous && *previous >= track.points.back().time - kSlack) continue;
        state.variables.push_back({track.var_id, TrackValue(track, t)});
    }
    if (!previous) state.standing = StandingKeys(scenario.failures, t);
    state.failures = RowsOfStep(scenario.failures, t, previous);
    state.clicks = RowsOfStep(scenario.clicks, t, previous);
    return state;
}

std::vector<PanelClick> ApplyScenarioState(Panel& panel, const ScenarioState& state) {
    for (const ScenarioVariable& variable : state.variables) panel.variables().Set(variable.id, variable.value);
    for (const ScenarioFailure& key : state.standing) panel.SetFailure(key.key, key.active);
    for (const ScenarioFailure& row : state.failures) panel.SetFailure(row.key, row.active);
    std::vector<PanelClick> clicks;
    for (const ScenarioClick& click : state.clicks) clicks.push_back(panel.Click(click.x, click.y));
    return clicks;
}
