#include "host/preview/request_guard.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// An IP address written as a browser writes it in a Host header: a dotted
// IPv4 address or a bracketed IPv6 one. No name, so no DNS answer of a
// stranger's choosing stands behind it.
bool IsIpLiteral(const std::string& name) {
    unsigned char bytes[16];
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), bytes) == 1;
    return inet_pton(AF_INET, name.c_str(), bytes) == 1;
}

// The host names a browser writes for the preview: with the port, or without
// it when the port is HTTP's default. Listening on every address (--listen
// 0.0.0.0 or ::), the preview answers to any IP address of this machine, but
// still to no other name, which a rebinding DNS could point here.
bool IsOurHost(const std::string& host, const std::string& address, int port) {
    const std::string lowered = Lower(host);
    const std::string suffix = ":" + std::to_string(port);
    std::string name = lowered;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    else if (port != 80)
        return false;
    const std::string bracketed = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    for (const std::string& ours : {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), bracketed})
        if (name == ours) return true;
    const bool wildcard = address == "0.0.0.0" || address == "::";
    return wildcard && IsIpLiteral(name);
}

bool ChangesState(const std::string& method) {
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// The media type alone, lower case, without parameters or spaces.
std::string MediaType(const std::string& content_type) {
    const std::string type = Lower(content_type.substr(0, content_type.find(';')));
    const size_t first = type.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return type.substr(first, type.find_last_not_of(" \t") - first + 1);
}

bool IsJson(const std::string& content_type) { return MediaType(content_type) == "application/json"; }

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

std::string RefuseFormBody(const GuardedRequest& request) {
    const std::string type = MediaType(request.content_type);
    if (type != "application/x-www-form-urlencoded" && type != "multipart/form-data") return "";
    return "a body of type " + type +
           " is not accepted: send the value or the scenario CSV as it is, with Content-Type text/plain "
           "(curl: --data-binary @FILE -H 'Content-Type: text/plain')";
}
