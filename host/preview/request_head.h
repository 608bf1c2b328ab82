// Reading an HTTP request head as its bytes arrive, with every limit checked
// before more is read: the request line, the number and total size of the
// header lines, and the body's declared length.
#pragma once

#include <cstddef>
#include <string>

struct RequestLimits {
    size_t max_line_bytes = 8192;    // request line (method, path and query)
    size_t max_header_lines = 64;
    size_t max_head_bytes = 16384;   // request line and headers together
    size_t max_body_bytes = 65536;
};

struct RequestHead {
    std::string method;
    std::string target;              // path and query as sent
    size_t head_bytes = 0;           // up to and including the blank line
    size_t body_bytes = 0;           // from Content-Length
    bool close = false;              // the client asked to close after this one
    bool expects_continue = false;   // "Expect: 100-continue"
    size_t expect_line_at = 0;       // where that header line starts
    size_t expect_line_bytes = 0;    // and its length with its line end
    // What tells whether the sender holds the preview's access key, known
    // before the request is dispatched.
    std::string cookie;              // the Cookie header
    std::string access_key;          // the X-Panelhost-Token header
};

enum class HeadScan {
    Incomplete,  // within the limits so far; read more
    Complete,    // `head` filled
    Refused,     // `status` and `reason` say why
};

// Scans `bytes` (all that arrived on the connection since the last request)
// for a whole head. A chunked body is refused: without a declared length its
// size could not be checked before it is read.
HeadScan ScanRequestHead(const std::string& bytes, const RequestLimits& limits, RequestHead* head, int* status,
                         std::string* reason);
