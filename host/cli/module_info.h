// `panelhost info`: a loaded gauge's records as a readable tree.
#pragma once

#include <string>

#include "host/gauge/gauge.h"

// The gauge must be installed, so that its bitmaps are known.
std::string DescribeGauge(Gauge& gauge);
