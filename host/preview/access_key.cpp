/*
 * Makes the access key, compares offered keys with it and picks a cookie's value out of a Cookie
 * header. The empty string MakeAccessKey returns on failure matches nothing in SameAccessKey, and
 * an empty result from CookieValue means the cookie is absent or blank.
 */
#include "host/preview/access_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

std::string MakeAccessKey(std::string* error) {
    unsigned char bytes[32];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // carries on from `filled` until all 32 are there.
    while (filled < sizeof(bytes)) {
        const ssize_t count = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            *error = std::string("cannot make the preview's access key: getrandom: ") + std::strerror(errno);
            return "";
        }
        filled += static_cast<size_t>(count);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char byte : bytes) {
        // The high half goes first: 0xA7 becomes "a7".
        key += kHex[byte >> 4];
        key += kHex[byte & 15];
    }
    return key;
}

bool SameAccessKey(const std::string& offered, const std::string& key) {
    // The length is no secret (every key has 64 digits); the digits are.
    if (key.empty() || offered.size() != key.size()) return false;
    // volatile keeps the compiler from leaving the loop at the first difference.
    volatile uint8_t differences = 0;
    for (size_t i = 0; i < key.size(); ++i)
        differences = differences | static_cast<uint8_t>(offered[i] ^ key[i]);
    return differences == 0;
}

std::string AccessCookieName(int port) { return "panelhost-preview-" + std::to_string(port); }

std::string CookieValue(const std::string& cookie_header, const std::string& name) {
    size_t at = 0;
    while (at < cookie_header.size()) {
        size_t end = cookie_header.find(';', at);
        if (end == std::string::npos) end = cookie_header.size();
        size_t start = cookie_header.find_first_not_of(" \t", at);
        if (start < end) {
            // In "a; b=2" the first '=' lies beyond the end of the part "a", which is therefore
            // skipped.
            const size_t equals = cookie_header.find('=', start);
            if (equals < end && cookie_header.compare(start, equals - start, name) == 0 &&
                equals - start == name.size()) {
                std::string value = cookie_header.substr(equals + 1, end - equals - 1);
                const size_t last = value.find_last_not_of(" \t");
                return value.substr(0, last == std::string::npos ? 0 : last + 1);
            }
        }
        at = end + 1;
    }
    return "";
}
