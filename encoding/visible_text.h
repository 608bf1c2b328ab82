// Text from files and command lines shown where only valid, harmless text
// may go: a terminal, a message, an XML report. Control characters other
// than tab and line end (a NUL, an escape sequence) and bytes that are not
// UTF-8 are shown as \xNN, so nothing is cut short, nothing acts on a
// terminal, and the result is always valid UTF-8.
#pragma once

#include <cstddef>
#include <string>

std::string VisibleText(const std::string& text);

// At most `most` bytes of `text`, shown as above on one line, "..." after a
// cut: input quoted in a message.
std::string Excerpt(const std::string& text, size_t most = 40);
