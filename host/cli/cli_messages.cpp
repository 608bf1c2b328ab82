/*
 * Passes each message through Warn, which makes it printable and writes the whole line with one
 * fwrite by length; Failure adds the exit status for its caller to return.
 */
#include "host/cli/cli_messages.h"

#include <cstdio>

#include "encoding/visible_text.h"
#include "host/cockpit/panel.h"

std::string Printable(const std::string& message) { return VisibleText(message); }

void Warn(const std::string& message) {
    const std::string line = "panelhost: " + Printable(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int Failure(const std::string& message) {
    Warn(message);
    return 1;
}

void WarnAbout(const Panel& panel) {
    for (const std::string& warning : panel.Warnings()) Warn("warning: " + warning);
}
