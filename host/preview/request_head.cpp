/*
 * Reads the head of an HTTP/1.x request from the bytes received so far and reports whether it is
 * incomplete, refused or complete. Nothing is kept between calls, so each call scans from the
 * first byte and the caller passes the whole buffer again as it grows. Size limits are tested
 * before completeness, so an oversized head is refused while it is still arriving. The header
 * lines are then read in order into a local result, which reaches the caller only when every check
 * has passed.
 */
#include "host/preview/request_head.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

std::string Lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for the negative values that bytes
    // above 127 can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Without this return, substr would throw on a text that is empty or all blanks.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Sets status and reason and returns Refused, so that a check can refuse in a single return
// statement.
HeadScan Refuse(int code, const std::string& why, int* status, std::string* reason) {
    *status = code;
    *reason = why;
    return HeadScan::Refused;
}

}  // namespace

HeadScan ScanRequestHead(const std::string& bytes, const RequestLimits& limits, RequestHead* head, int* status,
                         std::string* reason) {
    const size_t end = bytes.find("\r\n\r\n");
    // Keeps the line break of the last header line but not the blank line. For "GET / HTTP/1.1"
    // and a blank line, end is 14, scanned is 16 and head_bytes below becomes 18.
    const size_t scanned = end == std::string::npos ? bytes.size() : end + 2;
    const size_t line_end = bytes.find("\r\n");
    if ((line_end == std::string::npos ? bytes.size() : line_end) > limits.max_line_bytes) {
        return Refuse(414, "request line longer than " + std::to_string(limits.max_line_bytes) + " bytes", status,
                      reason);
    }
    if (std::min(scanned, bytes.size()) > limits.max_head_bytes) {
        return Refuse(431, "request headers larger than " + std::to_string(limits.max_head_bytes) + " bytes in all",
                      status, reason);
    }
    std::vector<std::string> lines;
    std::vector<size_t> starts;
    for (size_t at = 0; at < scanned;) {
        size_t next = bytes.find("\r\n", at);
        // An unfinished last line is left out until its line break arrives.
        if (next == std::string::npos || next >= scanned) break;
        lines.push_back(bytes.substr(at, next - at));
        starts.push_back(at);
        at = next + 2;
    }
    // The extra one is the request line: with a limit of 100, 101 lines pass and 102 are refused.
    if (lines.size() > limits.max_header_lines + 1) {
        return Refuse(431, "more than " + std::to_string(limits.max_header_lines) + " request headers", status,
                      reason);
    }
    if (end == std::string::npos) return HeadScan::Incomplete;

    RequestHead scanned_head;
    scanned_head.head_bytes = end + 4;
    // There is at least one line here, since the end of the head was found.
    const std::string& request_line = lines.front();
    const size_t space1 = request_line.find(' ');
    // Splitting at the first and last space keeps any spaces between them in the target. In "GET
    // /frame HTTP/1.1" they stand at 3 and 10, which gives the six characters "/frame".
    const size_t space2 = request_line.rfind(' ');
    if (space1 == std::string::npos || space2 == space1 || request_line.compare(space2 + 1, 7, "HTTP/1.") != 0) {
        return Refuse(400, "malformed request line", status, reason);
    }
    scanned_head.method = request_line.substr(0, space1);
    scanned_head.target = request_line.substr(space1 + 1, space2 - space1 - 1);
    const bool http10 = request_line.compare(space2 + 1, std::string::npos, "HTTP/1.0") == 0;
    // HTTP/1.0 closes after the answer unless the client asks otherwise; later 1.x versions stay
    // open.
    bool keep_alive = !http10;
    bool has_length = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon == std::string::npos || colon == 0) return Refuse(400, "malformed header line", status, reason);
        const std::string name = Lower(lines[i].substr(0, colon));
        const std::string value = Trim(lines[i].substr(colon + 1));
        if (name == "content-length") {
            // Twelve digits at most keep stoull from overflowing, and the digit test rules out
            // signs, which it would accept.
            if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos) {
                return Refuse(400, "Content-Length is not a byte count", status, reason);
            }
            const size_t length = std::stoull(value);
            // Repeats of the same length pass. has_length tells a first header from a repeat, so 5
            // after 0 is refused too.
            if (has_length && length != scanned_head.body_bytes) {
                return Refuse(400, "two different Content-Length headers", status, reason);
            }
            has_length = true;
            scanned_head.body_bytes = length;
        } else if (name == "transfer-encoding") {
            return Refuse(411,
                          "send the body with a Content-Length (at most " + std::to_string(limits.max_body_bytes) +
                              " bytes), not in chunks",
                          status, reason);
        } else if (name == "content-encoding" && Lower(value) != "identity") {
            return Refuse(415, "compressed request bodies are not accepted", status, reason);
        } else if (name == "connection") {
            const std::string option = Lower(value);
            if (option.find("close") != std::string::npos) keep_alive = false;
            // Tested after "close", so an HTTP/1.0 request naming both stays open.
            if (option.find("keep-alive") != std::string::npos && http10) keep_alive = true;
        } else if (name == "cookie") {
            scanned_head.cookie = value;
        } else if (name == "x-panelhost-token") {
            scanned_head.access_key = value;
        } else if (name == "expect") {
            if (Lower(value) != "100-continue") return Refuse(417, "only Expect: 100-continue is known", status, reason);
            scanned_head.expects_continue = true;
            scanned_head.expect_line_at = starts[i];
            // The 2 covers the line break, so the range spans the whole line: 22 bytes for
            // "Expect: 100-continue".
            scanned_head.expect_line_bytes = lines[i].size() + 2;
        }
    }
    if (scanned_head.body_bytes > limits.max_body_bytes) {
        // Judged by the declared length, so the body need not have arrived. A length equal to the
        // limit passes.
        return Refuse(413,
                      "request body too large; at most " + std::to_string(limits.max_body_bytes) +
                          " bytes are accepted",
                      status, reason);
    }
    scanned_head.close = !keep_alive;
    *head = scanned_head;
    return HeadScan::Complete;
}
