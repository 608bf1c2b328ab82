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

// A message about input kept short: each piece quoted in single quotes that
// is longer than `most_quote` becomes its excerpt, and a message still
// longer than `most` keeps its start and end around "...".
std::string ShortMessage(const std::string& message, size_t most_quote = 120, size_t most = 1000);
