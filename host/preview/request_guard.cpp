#include "host/preview/request_guard.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The host names a browser on this machine writes for the preview: with
// the port, or without it when the port is HTTP's default.
bool IsOurHost(const std::string& host, const std::string& address, int port) {
    const std::string lowered = Lower(host);
    const std::string bracketed = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    for (const std::string& name : {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"),
                                    bracketed}) {
        if (lowered == name + ":" + std::to_string(port)) return true;
        if (port == 80 && lowered == name) return true;
    }
    return false;
}

bool ChangesState(const std::string& method) {
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

bool IsJson(const std::string& content_type) {
    const std::string type = Lower(content_type.substr(0, content_type.find(';')));
    const size_t end = type.find_last_not_of(" \t");
    return type.substr(0, end == std::string::npos ? 0 : end + 1) == "application/json";
}

}  // namespace

std::string RefuseRequest(const GuardedRequest& request, const std::string& address, int port) {
    const std::string ours = "127.0.0.1:" + std::to_string(port);
    if (!IsOurHost(request.host, address, port)) return "the preview answers only to " + ours;
    if (!ChangesState(request.method)) return "";
    if (!request.origin.empty()) {
        const std::string origin = Lower(request.origin);
        if (origin.compare(0, 7, "http://") != 0 || !IsOurHost(origin.substr(7), address, port)) {
            return "changes are accepted only from the preview's own page, not from " + request.origin;
        }
    }
    if (!request.custom_header && !IsJson(request.content_type)) {
        return "a change needs Content-Type: application/json or the header " + std::string(kPanelhostHeader) +
               ": 1";
    }
    return "";
}
