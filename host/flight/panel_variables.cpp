/*
 * Lists the variables of a panel's catalogue with readable names and units, and formats a raw
 * value with them. DescribeValue relies on the scale PanelVariables filled in, which must not be
 * zero.
 */
#include "host/flight/panel_variables.h"

#include <cstdio>

#include "host/cockpit/variable_names.h"

std::vector<PanelVariable> PanelVariables(const Panel& panel) {
    std::vector<PanelVariable> variables;
    for (uint32_t id : panel.catalogue().variables()) {
        // A variable the table does not name reads as its id in raw units.
        PanelVariable variable{id, IdText(id), "raw", 1.0};
        if (const NamedVariable* named = FindVariable(id)) {
            variable.name = named->name;
            variable.unit = named->unit;
            variable.raw_per_unit = named->raw_per_unit;
        }
        variables.push_back(variable);
    }
    return variables;
}

std::string DescribeValue(const PanelVariable& variable, double raw) {
    // With 4 raw per unit, a raw 300 prints as 75.00.
    const double value = raw / variable.raw_per_unit;
    char text[96];
    if (variable.raw_per_unit == 1.0)  // whole units: knots, raw counts
        std::snprintf(text, sizeof text, "%s %.0f", variable.name.c_str(), value);
    else
        std::snprintf(text, sizeof text, "%s %.2f", variable.name.c_str(), value);
    std::string described = text;
    // Mach numbers go without a unit, as the value's name already says what it is.
    if (!variable.unit.empty() && variable.unit != "Mach number") described += " " + variable.unit;
    return described;
}
