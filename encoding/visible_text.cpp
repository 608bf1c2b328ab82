/*
 * Copies text one UTF-8 sequence at a time and writes each byte that cannot be shown as an escape.
 * Utf8Length judges the sequence, AppendVisible copies or escapes, and VisibleText and Excerpt
 * differ in how far they let it run. ShortMessage escapes only the quoted pieces it shortens; the
 * rest of the message passes unchanged.
 */
#include "encoding/visible_text.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence starting at `at`, 0 when it is not one.
size_t Utf8Length(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length;
    unsigned int lowest;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only codes past
    // 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000;
    else return 0;
    if (at + length > text.size()) return 0;
    // The mask keeps the lead's payload bits: for E2 82 AC it is 0x0F, and the code grows from 0x2
    // to 0x82 to 0x20AC.
    unsigned int code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, surrogates and codes past Unicode's end: E0 80 80 decodes to 0,
    // below the 0x800 that three bytes need.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Appends the text from `at` on, up to `most` bytes of it, shown; returns
// where it stopped.
size_t AppendVisible(const std::string& text, size_t at, size_t most, std::string* out) {
    // Compared with what remains, so a huge `most` cannot overflow the sum.
    const size_t end = most < text.size() - at ? at + most : text.size();
    while (at < end) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = Utf8Length(text, at);
        if (length == 0 || (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            *out += hex;
            // Skips just the one bad byte, so a valid sequence right after it is still recognised.
            ++at;
        } else {
            out->append(text, at, length);
            // A sequence that starts before `end` is copied whole, so the stop may lie up to three
            // bytes past it.
            at += length;
        }
    }
    return at;
}

}  // namespace

std::string VisibleText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    AppendVisible(text, 0, text.size(), &out);
    return out;
}

std::string Excerpt(const std::string& text, size_t most) {
    std::string out;
    const size_t stopped = AppendVisible(text, 0, most, &out);
    for (char& c : out)
        if (c == '\n' || c == '\t') c = ' ';
    // Compares positions in the input, because escapes make `out` longer without anything being
    // cut.
    if (stopped < text.size()) out += "...";
    return out;
}

std::string ShortMessage(const std::string& message, size_t most_quote, size_t most) {
    std::string out;
    size_t at = 0;
    while (at < message.size()) {
        const size_t open = message.find('\'', at);
        const size_t close = open == std::string::npos ? open : message.find('\'', open + 1);
        // An opening quote without a partner ends the search; the remainder is appended as it
        // stands.
        if (close == std::string::npos) break;
        out.append(message, at, open + 1 - at);
        const std::string quoted = message.substr(open + 1, close - open - 1);
        out += quoted.size() > most_quote ? Excerpt(quoted) : quoted;
        out += '\'';
        at = close + 1;
    }
    if (at < message.size()) out.append(message, at, std::string::npos);
    if (out.size() <= most) return out;
    // With `most` at 1000, the first 750 and last 250 bytes stay, and the " ... " comes on top.
    const size_t tail = most / 4;
    return out.substr(0, most - tail) + " ... " + out.substr(out.size() - tail);
}
