// Option text turned into checked values: --set, --fail and --click.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// --set NAME=VALUE: the variable id and raw value; throws UsageError for an
// unknown name (with a suggestion), a bad number or a value out of range.
std::pair<uint32_t, double> ParseSetting(const std::string& text);
// --fail KEY: a positive number.
uint32_t ParseFailureKey(const std::string& text);
// --click X:Y in panel pixels.
std::pair<int, int> ParseClick(const std::string& text);
