// `panelhost info`: a loaded gauge's records, bitmaps, version strings and
// sounds, as a JSON object (the shape the README documents) and as a
// readable tree drawn from that same object.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "host/gauge/gauge.h"

// The gauge must be installed, so that its bitmaps are known.
nlohmann::json DescribeGauge(Gauge& gauge);
std::string GaugeText(const nlohmann::json& description);
