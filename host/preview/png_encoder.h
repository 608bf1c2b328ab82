// Encodes a rendered frame as PNG for the page. Tuned for speed rather than
// size: frames travel over loopback many times a second.
#pragma once

#include <string>

#include "host/preview/preview_panel.h"

// False (with `error` set) when the frame's size and pixels disagree.
bool EncodePng(const PreviewFrame& frame, std::string* png, std::string* error);
