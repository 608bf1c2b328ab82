// The preview's access key: a secret made at start and handed only to the
// person who started the preview (in the address printed on the terminal).
// Other accounts on this machine can reach the port; without the key they
// get nothing but a refusal that says how to get in.
#pragma once

#include <string>

// The header scripts send the key in; the page's browser sends it as a
// cookie instead, set when the printed address is first opened.
inline constexpr char kAccessKeyHeader[] = "X-Panelhost-Token";
// The query parameter of the printed address.
inline constexpr char kAccessKeyParameter[] = "token";

// 256 random bits from the kernel's generator, as 64 hex digits; empty (and
// `error` says why) when the kernel gives none.
std::string MakeAccessKey(std::string* error);

// Whether `offered` is `key`, in time that does not depend on where they
// differ.
bool SameAccessKey(const std::string& offered, const std::string& key);

// The cookie that carries the key for the preview on `port`: named after the
// port, since a browser sends a host's cookies to each of its ports and two
// previews must not overwrite each other's.
std::string AccessCookieName(int port);

// The value of cookie `name` in a Cookie header; empty when it is not there.
std::string CookieValue(const std::string& cookie_header, const std::string& name);
