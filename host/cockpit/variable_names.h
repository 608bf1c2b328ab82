// Host variables by name, with the units people give them in, for the
// command line, scenarios and the preview. Raw ids work too ("0x94=4000").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NamedVariable {
    const char* name;
    uint32_t id;
    const char* unit;        // what a value given by name means
    double raw_per_unit;     // host units per unit
    const char* description;
};

const std::vector<NamedVariable>& NamedVariables();

// Parses "NAME=VALUE" or "ID=VALUE" (ID decimal or 0x-hex) into a variable
// id and its raw host value. False with a message listing the names on error.
bool ParseAssignment(const std::string& text, uint32_t* id, double* raw, std::string* error);
// The variable id for a name or number.
bool ParseVariableId(const std::string& text, uint32_t* id, std::string* error);
// Raw host value from a value in the variable's named unit.
double ToRaw(uint32_t id, double value_in_unit, bool by_name);

// Help text: one line per named variable.
std::string VariableHelp();
