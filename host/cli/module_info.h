// `panelhost info`: a loaded gauge's records, bitmaps, version strings and
// sounds, as a JSON object (the shape the README documents) and as a
// readable tree drawn from that same object.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "host/cockpit/panel.h"

// Gauge `index` of an open panel, from its records and the panel's catalogue.
nlohmann::json DescribeGauge(Panel& panel, size_t index);
std::string GaugeText(const nlohmann::json& description);
