// FFmpeg's error codes in words, for the messages of the writers that use it.
#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

inline std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}
