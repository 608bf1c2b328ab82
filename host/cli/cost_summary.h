// What each gauge cost per update over a flight, for fly's and check's
// JSON output.
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

#include "host/flight/cost_ledger.h"

// {"unit": ..., "gauges": [{"gauge", "unit", "updates", "min", "median", "max", "total",
// "routines": [{"routine", "updates", "min", "median", "max", "total"}]}]}; the
// top "unit" is "mixed" when the panel's gauges run on different backends.
nlohmann::json CostJson(const std::vector<GaugeCostRows>& gauges);
