// Messages on stderr, "panelhost: ..." one per line.
#pragma once

#include <string>

class Panel;

// Failure returns exit status 1.
int Failure(const std::string& message);
void Warn(const std::string& message);
// What the panel noticed while loading its modules (a renamed module, say).
void WarnAbout(const Panel& panel);

// The message as it may go to a terminal: control characters other than tab
// and line end (a NUL, an escape sequence from a hostile file) and bytes that
// are not UTF-8 shown as \xNN, so nothing is cut short and nothing acts on
// the terminal.
std::string Printable(const std::string& message);
