#include "host/cli/cli_messages.h"

#include <cstdio>

std::string Printable(const std::string& message) {
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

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
