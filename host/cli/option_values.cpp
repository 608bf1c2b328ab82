#include "host/cli/option_values.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "encoding/number_text.h"
#include "host/cli/command.h"
#include "host/cockpit/suggest.h"
#include "host/cockpit/panel_layout.h"
#include "host/cockpit/variable_names.h"

namespace {

// The values that make sense for each named variable, in its unit.
struct ValueRange {
    const char* name;
    double low, high;
};
const ValueRange kRanges[] = {
    {"airspeed", 0, 2000},      {"index_speed", 0, 2000}, {"mach", 0, 3.2},  // 65535 host units
    {"oil_pressure", 0, 220},                                                 // 65535 host units
    {"flaps", 0, 16383},        {"power", 0, 1},
};

}  // namespace

std::pair<uint32_t, double> ParseSetting(const std::string& text) {
    uint32_t id = 0;
    double raw = 0;
    std::string error;
    if (!ParseAssignment(text, &id, &raw, &error)) {
        std::string name = text.substr(0, text.find('='));
        std::vector<std::string> names;
        for (const NamedVariable& v : NamedVariables()) names.push_back(v.name);
        if (error.rfind("unknown variable", 0) == 0) error += DidYouMean(name, names);
        throw UsageError(error);
    }
    if (!std::isfinite(raw)) throw UsageError("value of '" + text + "' is not a finite number");
    const std::string name = text.substr(0, text.find('='));
    for (const NamedVariable& v : NamedVariables()) {
        if (name != v.name) continue;
        double value = 0;
        ParseRealNumber(text.substr(text.find('=') + 1), &value);  // already checked by ParseAssignment
        for (const ValueRange& range : kRanges) {
            if (name == range.name && (value < range.low || value > range.high)) {
                char message[200];
                std::snprintf(message, sizeof message, "%s %g %s is out of range (%g to %g)", v.name, value, v.unit,
                              range.low, range.high);
                throw UsageError(message);
            }
        }
    }
    return {id, raw};
}

uint32_t ParseFailureKey(const std::string& text) {
    long long key;
    if (!ParseWholeNumber(text, &key) || key <= 0 || key > 0xFFFFFFFFll)
        throw UsageError("failure key '" + text + "' must be a positive number");
    return static_cast<uint32_t>(key);
}

std::pair<int, int> ParseClick(const std::string& text) {
    int x, y;
    if (!ParseClickPoint(text, &x, &y)) throw UsageError("click '" + text + "' must be written X:Y in panel pixels");
    return {x, y};
}
