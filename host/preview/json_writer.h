// Small helpers for the JSON the preview sends; the page only reads JSON.
#pragma once

#include <string>
#include <vector>

// `text` as a quoted JSON string, with control characters escaped.
std::string JsonString(const std::string& text);
// A JSON array of strings.
std::string JsonStrings(const std::vector<std::string>& texts);
// A finite number in its shortest round-trip form; null for NaN or infinity.
std::string JsonNumber(double value);
