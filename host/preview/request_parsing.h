// Reading the values a page (or anyone) sends: strict, with messages that say
// what was wrong and what is expected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/preview/preview_panel.h"

// The host's one rule for numbers in text (encoding/number_text.h), with a
// message for the page when the text breaks it.
// A finite number, surrounding spaces allowed, nothing else.
bool ParseNumber(const std::string& text, double* value, std::string* error);
// A whole number in [min, max], decimal or 0x hexadecimal.
bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t* value, std::string* error);
// "1"/"true"/"on" or "0"/"false"/"off".
bool ParseSwitch(const std::string& text, bool* value, std::string* error);
// A variable by name or raw id ("airspeed", "61", "0x3D"); null with a
// message listing the known ones when no loaded module uses it.
const PreviewVariable* FindVariable(const std::vector<PreviewVariable>& variables, const std::string& key,
                                    std::string* error);
