// Numbers as people type them on the command line, in layout and scenario
// files and in the preview's requests. One rule everywhere:
//   - spaces, tabs and line ends around the number are allowed, nothing else;
//   - a whole number is decimal or 0x-hexadecimal, with an optional sign; a
//     leading 0 is still decimal (gauge ids and values know no octal);
//   - a number is a finite decimal (fraction and exponent allowed) or a whole
//     0x-hexadecimal number.
#pragma once

#include <string>

// The text without the spaces, tabs and line ends around it.
std::string TrimBlanks(const std::string& text);

// False when the text is not a whole number or does not fit a long long.
bool ParseWholeNumber(const std::string& text, long long* value);
// False when the text is not a number, or is infinite or out of range.
bool ParseRealNumber(const std::string& text, double* value);

// A time in seconds as reports print it: to the microsecond, so sums of
// steps read 0.7 and not 0.7000000000000001.
double RoundedTime(double seconds);
