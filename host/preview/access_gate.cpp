/*
 * Judges a request by the first kind of key it carries: the header, then the query of the opening
 * address, then the cookie. A wrong key in an earlier place is refused without a look at the later
 * ones. Each refusal ends with the directions from HowToGetIn.
 */
#include "host/preview/access_gate.h"

#include "host/preview/access_key.h"

namespace {

AccessDecision Refuse(const std::string& why) { return {AccessVerdict::Refused, why}; }

// Puts "..." where the key belongs, so that a refusal does not reveal it.
std::string HowToGetIn(int port) {
    return "open the address `panelhost serve` printed on its terminal (http://127.0.0.1:" + std::to_string(port) +
           "/?" + kAccessKeyParameter + "=...) in this browser; scripts send the key from it in the header " +
           kAccessKeyHeader;
}

}  // namespace

AccessDecision DecideAccess(const AccessRequest& request, const std::string& key, int port) {
    if (!request.header_key.empty()) {
        if (SameAccessKey(request.header_key, key)) return {AccessVerdict::Allowed, ""};
        return Refuse("the key in " + std::string(kAccessKeyHeader) +
                      " is not this preview's (a new one is made at each start): " + HowToGetIn(port));
    }
    // A query key sent with another path or method is ignored, and the cookie decides.
    if (request.has_query_key && request.method == "GET" && request.path == "/") {
        if (SameAccessKey(request.query_key, key)) return {AccessVerdict::OpenedWithKey, ""};
        return Refuse("the key in this address is not this preview's (a new one is made at each start): " +
                      HowToGetIn(port));
    }
    const std::string cookie = CookieValue(request.cookie_header, AccessCookieName(port));
    // An empty cookie value counts as no cookie and gets the general refusal at the end.
    if (!cookie.empty() && SameAccessKey(cookie, key)) return {AccessVerdict::Allowed, ""};
    if (!cookie.empty()) {
        return Refuse("this browser holds the key of an earlier preview on port " + std::to_string(port) + ": " +
                      HowToGetIn(port));
    }
    return Refuse("this preview answers only to whoever started it: " + HowToGetIn(port));
}

// With no expiry attribute, this is a session cookie.
std::string AccessCookie(const std::string& key, int port) {
    return AccessCookieName(port) + "=" + key + "; Path=/; HttpOnly; SameSite=Strict";
}
