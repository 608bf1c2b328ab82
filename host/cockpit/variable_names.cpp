/*
 * Holds the table of named host variables and does the conversions and checks that rest on it.
 * Values exist in two forms: in the variable's unit when given by name, and in raw host units when
 * given by number, and by_name tells the functions which one they have. ParseAssignment resolves
 * the name or number, parses the value and converts it to raw through ToRaw, but checks no range;
 * that is left to ValueProblem. Failed checks and parses come back as message text.
 */
#include "host/cockpit/variable_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "encoding/number_text.h"
#include "host/cockpit/suggest.h"

namespace {

// Mach number and oil pressure are 16-bit scaled values: 65535 raw units are
// Mach 3.2, and 16384 raw units read 55 psi.
constexpr double kRawPerMach = 65535.0 / 3.2;
// About 297.9 raw units per psi, so 4000 raw is about 13.4 psi.
constexpr double kRawPerPsi = 16384.0 / 55.0;

}  // namespace

// The ranges: a scaled variable takes every value its 16 raw bits carry
// (Mach 0 to 3.2, about 220 psi), so a slider, --set and a log reach the
// same values; the speeds run over the dial's scale (0 to 850 kt) with a
// margin past its stop, enough to show the pointer held there.
const std::vector<NamedVariable>& NamedVariables() {
    // Built on the first call and constant afterwards, so the pointers FindVariable returns into
    // it stay valid.
    static const std::vector<NamedVariable> names = {
        {"airspeed", 0x3D, "kt", 1.0, 0, 900, 1, 0, "indicated airspeed"},
        {"mach", 0x40, "Mach number", kRawPerMach, 0, 3.2, 0.001, 3, "Mach number (65535 host units = Mach 3.2)"},
        {"oil_pressure", 0x94, "psi", kRawPerPsi, 0, 220, 0.1, 1,
         "oil pressure (16384 host units = 55 psi)"},
        {"flaps", 329, "raw", 1.0, 0, 16383, 1, 0, "flap input (above 9000 counts as extended)"},
        {"power", 1, "raw", 1.0, 0, 1, 1, 0, "electrical power (above 0 is on; 0 shows the OFF flag)"},
        {"index_speed", 0x74, "kt", 1.0, 0, 900, 1, 0, "speed marked by the index pointer"},
    };
    return names;
}

const NamedVariable* FindVariable(uint32_t id) {
    for (const NamedVariable& v : NamedVariables())
        if (v.id == id) return &v;
    return nullptr;
}

const NamedVariable* FindVariable(const std::string& name) {
    // An exact match, case included: "Airspeed" is not found here, though the error for it
    // suggests "airspeed".
    for (const NamedVariable& v : NamedVariables())
        if (name == v.name) return &v;
    return nullptr;
}

VariableControl ControlForVariable(uint32_t id) {
    const NamedVariable* v = FindVariable(id);
    if (!v) return VariableControl{};
    // The range is already in the unit; only the scale is inverted, as the table stores raw per
    // unit. For 0x94 it is 55/16384, so 16384 raw shows as 55.
    return {v->low, v->high, v->step, 1.0 / v->raw_per_unit, v->unit, v->decimals};
}

std::string RangeProblem(const NamedVariable& v, double value) {
    if (value >= v.low && value <= v.high) return "";
    char message[200];
    std::snprintf(message, sizeof message, "%s %g %s is out of range (%g to %g)", v.name, value, v.unit, v.low,
                  v.high);
    return message;
}

std::string IdText(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", id);
    return text;
}

std::string ValueProblem(uint32_t id, double value, bool by_name) {
    const NamedVariable* v = FindVariable(id);
    // Tested before the table lookup result, because an id without an entry is accepted below with
    // any value.
    if (!std::isfinite(value))
        return (by_name && v ? std::string(v->name) : IdText(id)) + " value is not a finite number";
    if (!v) return "";
    if (by_name) return RangeProblem(*v, value);
    // The table's range is in the unit and is scaled to raw here: for 0x94 the top is 220 * 16384
    // / 55 = 65536.
    const double low = v->low * v->raw_per_unit, high = v->high * v->raw_per_unit;
    if (value >= low - 0.5 && value <= high + 0.5) return "";  // raw values are whole; the scaled ends may not be
    char message[200];
    std::snprintf(message, sizeof message, "%s %g raw is out of range (%.0f to %.0f; %s in %s: %g to %g)",
                  IdText(id).c_str(), value, low, high, v->name, v->unit, v->low, v->high);
    return message;
}

std::string UnusedIdProblem(uint32_t id, const std::vector<uint32_t>& used) {
    if (std::find(used.begin(), used.end(), id) != used.end()) return "";
    // Sorts a copy, so the caller's list keeps its order. Ids 0x3D and 0x1 are listed as "0x1
    // power, 0x3D airspeed".
    std::vector<uint32_t> sorted = used;
    std::sort(sorted.begin(), sorted.end());
    std::string list;
    for (uint32_t u : sorted) {
        const NamedVariable* v = FindVariable(u);
        list += (list.empty() ? "" : ", ") + IdText(u) + (v ? std::string(" ") + v->name : std::string());
    }
    return "variable " + IdText(id) + " is not used by any loaded module (used: " +
           (list.empty() ? std::string("none") : list) + ")";
}

namespace {

const NamedVariable* ByName(const std::string& name) { return FindVariable(name); }

std::string NameList() {
    std::string list;
    for (const NamedVariable& v : NamedVariables()) list += (list.empty() ? "" : ", ") + std::string(v.name);
    return list;
}

}  // namespace

bool ParseVariableId(const std::string& text, uint32_t* id, std::string* error) {
    // Names are tried before numbers. id is written only when one of the two succeeds.
    if (const NamedVariable* v = ByName(text)) {
        *id = v->id;
        return true;
    }
    long long number;
    if (ParseWholeNumber(text, &number) && number >= 0 && number <= 0xFFFFFFFFll) {
        *id = static_cast<uint32_t>(number);
        return true;
    }
    std::vector<std::string> names;
    for (const NamedVariable& v : NamedVariables()) names.push_back(v.name);
    *error = "unknown variable '" + text + "' (expected one of " + NameList() + ", or a number such as 0x94)" +
             DidYouMean(text, names);
    return false;
}

double ToRaw(uint32_t id, double value, bool by_name) {
    // A value given by number is already raw and passes unchanged: for 0x94, 55 by name gives
    // 16384, by number 55.
    const NamedVariable* v = by_name ? FindVariable(id) : nullptr;
    return v ? value * v->raw_per_unit : value;
}

bool ParseAssignment(const std::string& text, uint32_t* id, double* raw, std::string* error) {
    // Only the first '=' splits; the rest of the text belongs to the value.
    size_t eq = text.find('=');
    if (eq == std::string::npos) {
        *error = "'" + text + "' is not an assignment (expected NAME=VALUE, e.g. airspeed=250 or 0x94=4000)";
        return false;
    }
    std::string name = text.substr(0, eq);
    std::string value_text = text.substr(eq + 1);
    // This writes id before the value is parsed, so id may have changed even when the assignment
    // fails.
    if (!ParseVariableId(name, id, error)) return false;
    double value;
    if (!ParseRealNumber(value_text, &value)) {
        *error = "value '" + value_text + "' of " + name + " is not a number";
        return false;
    }
    *raw = ToRaw(*id, value, ByName(name) != nullptr);
    return true;
}

std::string VariableHelp() {
    std::string help;
    char line[160];
    for (const NamedVariable& v : NamedVariables()) {
        // Text beyond 159 characters would be cut, newline included, so a much longer description
        // needs a larger buffer.
        snprintf(line, sizeof line, "  %-13s id 0x%-4X %-12s %s\n", v.name, v.id, v.unit, v.description);
        help += line;
    }
    return help;
}
