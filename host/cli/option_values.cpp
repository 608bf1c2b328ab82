/*
 * Turns option text into typed values for the commands, throwing UsageError with a readable
 * message for bad input. ParseSetting is the involved one: it parses the assignment, then checks
 * its range separately.
 */
#include "host/cli/option_values.h"

#include <cmath>
#include <vector>

#include "encoding/number_text.h"
#include "host/cli/command.h"
#include "host/cockpit/panel_layout.h"
#include "host/cockpit/variable_names.h"

std::pair<uint32_t, double> ParseSetting(const std::string& text) {
    uint32_t id = 0;
    double raw = 0;
    std::string error;
    if (!ParseAssignment(text, &id, &raw, &error)) throw UsageError(error);
    // The value as given, in the unit for a name: the range is checked before any scaling rounds it.
    const std::string name = text.substr(0, text.find('='));
    const bool by_name = FindVariable(name) != nullptr;
    double value = 0;
    ParseRealNumber(text.substr(text.find('=') + 1), &value);  // already checked by ParseAssignment
    // A named variable is checked with the number as typed, in its own unit; an id is checked with
    // the raw value. The flag tells ValueProblem which it gets.
    const std::string problem = ValueProblem(id, by_name ? value : raw, by_name);
    if (!problem.empty()) throw UsageError(problem);
    return {id, raw};
}

uint32_t ParseFailureKey(const std::string& text) {
    // The upper bound makes the cast below lossless: 4294967295 passes, 4294967296 is refused.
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
