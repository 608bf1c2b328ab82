// Wraps a sound buffer's PCM samples in a RIFF WAVE file the browser can decode.
#pragma once

#include <cstdint>
#include <string>

#include "host/preview/preview_panel.h"

std::string EncodeWave(const PreviewSound& sound);
