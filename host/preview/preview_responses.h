// How every answer of the preview's API is sent: JSON with its charset
// named, and errors as {"error": "..."} with a status.
#pragma once

#include <httplib.h>

#include <string>

#include "host/preview/json_writer.h"

// With the charset named, the HTTP library leaves these small answers
// uncompressed: it would start a brotli encoder for each of them, which cost
// the host more than all else it does per answer.
const char kJson[] = "application/json; charset=utf-8";

inline void SendError(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content("{\"error\":" + JsonString(message) + "}", kJson);
}
