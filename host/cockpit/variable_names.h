// The one table of host variables: each named variable's id, the unit
// people give it in, how many raw host units one unit is, the range of
// values that make sense, and how finely a control moves it. --set,
// scenarios, captions, the timeline, info and the preview's sliders all read
// it. Raw ids work too ("0x94=4000").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NamedVariable {
    const char* name;
    uint32_t id;
    const char* unit;        // what a value given by name means
    double raw_per_unit;     // host units per unit
    double low, high;        // the values that make sense, in the unit
    double step;             // a control's smallest move, in the unit
    int decimals;            // digits shown after the point
    const char* description;
};

const std::vector<NamedVariable>& NamedVariables();
// The entry for a variable id, or for a name; null when the table has none.
const NamedVariable* FindVariable(uint32_t id);
const NamedVariable* FindVariable(const std::string& name);

// How a control shows a variable: its range and step in the unit, and the
// factor from raw host units to the unit. A variable the table does not
// name gets a plain control over 0..65535 raw units.
struct VariableControl {
    double min = 0, max = 65535, step = 1;
    double scale = 1;   // value in the unit = raw value * scale
    const char* unit = "";
    int decimals = 0;
};
VariableControl ControlForVariable(uint32_t id);

// Parses "NAME=VALUE" or "ID=VALUE" (ID decimal or 0x-hex) into a variable
// id and its raw host value. False with a message listing the names on error.
bool ParseAssignment(const std::string& text, uint32_t* id, double* raw, std::string* error);
// The variable id for a name or number.
bool ParseVariableId(const std::string& text, uint32_t* id, std::string* error);
// Raw host value from a value in the variable's named unit.
double ToRaw(uint32_t id, double value_in_unit, bool by_name);
// Empty when `value` (in the variable's unit) lies in its range, else what is
// wrong: "airspeed 2500 kt is out of range (0 to 900)".
std::string RangeProblem(const NamedVariable& variable, double value);
// The one rule every way in (--set, scenario and check files, the preview)
// applies to a value: empty when it is fine, else what is wrong. `value` is
// in the variable's unit when given by name, in raw host units for a numeric
// id; a raw value of an id the table names is held to that variable's range
// in raw units: "0x3D 99999 raw is out of range (0 to 900)".
std::string ValueProblem(uint32_t id, double value, bool by_name);
// Refusal of a numeric id no loaded module uses, listing the ids they do:
// "variable 0x999 is not used by any loaded module (used: 0x1, 0x3D)".
std::string UnusedIdProblem(uint32_t id, const std::vector<uint32_t>& used);
// "0x3D" for an id.
std::string IdText(uint32_t id);

// Help text: one line per named variable.
std::string VariableHelp();
