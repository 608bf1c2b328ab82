// Who may use the preview: only a holder of its access key. Decided before
// anything else looks at a request, so a caller without the key learns
// nothing of the panel, its files or any path.
#pragma once

#include <string>

struct AccessRequest {
    std::string method;
    std::string path;           // without the query
    bool has_query_key = false; // "?token=" was sent
    std::string query_key;
    std::string cookie_header;  // the Cookie header
    std::string header_key;     // the X-Panelhost-Token header, empty when not sent
};

enum class AccessVerdict {
    Allowed,
    OpenedWithKey,  // the printed address: set the cookie, then show the clean address
    Refused,
};

struct AccessDecision {
    AccessVerdict verdict = AccessVerdict::Refused;
    std::string refusal;  // why, and how to get in
};

AccessDecision DecideAccess(const AccessRequest& request, const std::string& key, int port);

// The Set-Cookie value that hands the browser the key: for this preview's
// paths only, never to scripts of the page, never with a request another
// site starts.
std::string AccessCookie(const std::string& key, int port);
