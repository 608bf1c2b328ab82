#include "host/cockpit/variable_names.h"

#include "encoding/number_text.h"
#include "host/cockpit/variable_units.h"

const std::vector<NamedVariable>& NamedVariables() {
    static const std::vector<NamedVariable> names = {
        {"airspeed", 0x3D, "kt", 1.0, "indicated airspeed"},
        {"mach", kMachScale.id, "Mach number", RawPerUnit(kMachScale), "Mach number (65535 host units = Mach 3.2)"},
        {"oil_pressure", kOilPressureScale.id, "psi", RawPerUnit(kOilPressureScale),
         "oil pressure (16384 host units = 55 psi)"},
        {"flaps", 329, "raw", 1.0, "flap input (above 9000 counts as extended)"},
        {"power", 1, "raw", 1.0, "electrical power (above 0 is on; 0 shows the OFF flag)"},
        {"index_speed", 0x74, "kt", 1.0, "speed marked by the index pointer"},
    };
    return names;
}

namespace {

const NamedVariable* ByName(const std::string& name) {
    for (const NamedVariable& v : NamedVariables())
        if (name == v.name) return &v;
    return nullptr;
}

std::string NameList() {
    std::string list;
    for (const NamedVariable& v : NamedVariables()) list += (list.empty() ? "" : ", ") + std::string(v.name);
    return list;
}

}  // namespace

bool ParseVariableId(const std::string& text, uint32_t* id, std::string* error) {
    if (const NamedVariable* v = ByName(text)) {
        *id = v->id;
        return true;
    }
    long long number;
    if (ParseWholeNumber(text, &number) && number >= 0 && number <= 0xFFFFFFFFll) {
        *id = static_cast<uint32_t>(number);
        return true;
    }
    *error = "unknown variable '" + text + "' (expected one of " + NameList() + ", or a number such as 0x94)";
    return false;
}

double ToRaw(uint32_t id, double value, bool by_name) {
    if (!by_name) return value;
    for (const NamedVariable& v : NamedVariables())
        if (v.id == id) return value * v.raw_per_unit;
    return value;
}

bool ParseAssignment(const std::string& text, uint32_t* id, double* raw, std::string* error) {
    size_t eq = text.find('=');
    if (eq == std::string::npos) {
        *error = "'" + text + "' is not an assignment (expected NAME=VALUE, e.g. airspeed=250 or 0x94=4000)";
        return false;
    }
    std::string name = text.substr(0, eq);
    std::string value_text = text.substr(eq + 1);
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
        snprintf(line, sizeof line, "  %-13s id 0x%-4X %-12s %s\n", v.name, v.id, v.unit, v.description);
        help += line;
    }
    return help;
}
