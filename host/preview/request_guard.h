// Which requests the preview answers: only those addressed to it by a name
// of this machine (so a web page cannot reach it through a name of its own
// that resolves here), and, for those that change the panel, only those a
// page of another site cannot send: a JSON content type or our own header,
// and the preview's own origin when the browser names one.
#pragma once

#include <string>

struct GuardedRequest {
    std::string method;
    std::string host;          // the Host header
    std::string origin;        // the Origin header, empty when not sent
    std::string content_type;  // the Content-Type header
    bool custom_header = false;  // "X-Panelhost" was sent
};

// The header the page sends with every change it asks for.
inline constexpr char kPanelhostHeader[] = "X-Panelhost";

// `address` is the listening address (names of this machine are always
// accepted); `port` the listening port. Empty when the request may go on,
// else why it is refused (answered with 403).
std::string RefuseRequest(const GuardedRequest& request, const std::string& address, int port);

// Bodies are taken as they are (a value, a scenario CSV); a form would be
// taken apart by the HTTP library first. Empty when the request may go on,
// else why it is refused (answered with 415).
std::string RefuseFormBody(const GuardedRequest& request);
