#include "encoding/number_text.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

std::string TrimBlanks(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

namespace {

// After an optional sign, "0x" or "0X".
bool HasHexPrefix(const std::string& text) {
    const size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    return text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

}  // namespace

bool ParseWholeNumber(const std::string& text, long long* value) {
    const std::string trimmed = TrimBlanks(text);
    // strtoll itself would skip blanks after a sign and read a leading 0 as octal.
    if (trimmed.empty() || trimmed.find_first_of(" \t\r\n") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(trimmed.c_str(), &end, HasHexPrefix(trimmed) ? 16 : 10);
    if (errno != 0 || end != trimmed.c_str() + trimmed.size()) return false;
    *value = parsed;
    return true;
}

bool ParseRealNumber(const std::string& text, double* value) {
    const std::string trimmed = TrimBlanks(text);
    if (HasHexPrefix(trimmed)) {
        long long whole;
        if (!ParseWholeNumber(trimmed, &whole)) return false;
        *value = static_cast<double>(whole);
        return true;
    }
    if (trimmed.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(trimmed.c_str(), &end);
    // A denormal (4.9e-324) sets ERANGE but is the number written; a number
    // too small to be anything but 0 is out of range, as is one too large.
    const bool underflow = errno == ERANGE && parsed != 0.0 && std::fabs(parsed) < DBL_MIN;
    if ((errno != 0 && !underflow) || end != trimmed.c_str() + trimmed.size() || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

double RoundedTime(double seconds) { return std::round(seconds * 1e6) / 1e6; }
