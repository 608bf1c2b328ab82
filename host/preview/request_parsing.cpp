/*
 * Turns text sent to the preview into numbers, switches and variables; a refusal is a false or
 * null result with a message that quotes the text through Quote. The numeric parsers leave the
 * reading to the shared number rules and add range and wording, and FindVariable reuses
 * ParseInteger so that a key may be an id or a name.
 */
#include "host/preview/request_parsing.h"
#include "encoding/hex_text.h"
#include "encoding/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Shown back in messages: short, printable.
std::string Quote(const std::string& text) {
    std::string shown;
    // Bytes outside 0x20 to 0x7E become '?', so a line break cannot split a message and a two-byte
    // UTF-8 letter shows as two marks.
    for (char c : text.substr(0, 40)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (text.size() > 40) shown += "...";
    return "'" + shown + "'";
}

}  // namespace

bool ParseNumber(const std::string& text, double* value, std::string* error) {
    if (!ParseRealNumber(text, value)) {
        *error = "value " + Quote(text) + " is not a number; send a decimal number such as 250 or 0.82";
        return false;
    }
    return true;
}

bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t* value, std::string* error) {
    long long parsed = 0;
    // Both bounds are allowed, and *value is written only after they hold, so a refused text
    // leaves it as it was.
    if (!ParseWholeNumber(text, &parsed) || parsed < min || parsed > max) {
        *error = Quote(text) + " is not a whole number from " + std::to_string(min) + " to " + std::to_string(max);
        return false;
    }
    *value = parsed;
    return true;
}

bool ParseSwitch(const std::string& text, bool* value, std::string* error) {
    const std::string trimmed = TrimBlanks(text);
    if (trimmed == "1" || trimmed == "true" || trimmed == "on") {
        *value = true;
        return true;
    }
    if (trimmed == "0" || trimmed == "false" || trimmed == "off") {
        *value = false;
        return true;
    }
    *error = Quote(text) + " is not a switch value; use 1 or 0";
    return false;
}

const PreviewVariable* FindVariable(const std::vector<PreviewVariable>& variables, const std::string& key,
                                    std::string* error) {
    int64_t id = -1;
    std::string ignored;
    // A key that is no id may still be a name, so this failure's message is dropped.
    const bool numeric = ParseInteger(key, 0, UINT32_MAX, &id, &ignored);
    for (const PreviewVariable& variable : variables) {
        // The first match wins; the pointer leads into `variables` and lasts only while that
        // vector is unchanged.
        if (variable.name == key || (numeric && variable.id == static_cast<uint64_t>(id))) return &variable;
    }
    std::string known;
    for (const PreviewVariable& variable : variables) {
        if (!known.empty()) known += ", ";
        known += variable.name + " (" + HexText(variable.id) + ")";
    }
    *error = "unknown variable " + Quote(key) + "; the loaded modules use " + (known.empty() ? "none" : known);
    return nullptr;
}
