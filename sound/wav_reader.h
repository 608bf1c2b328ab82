// Finding a WAV sound among a module's own resources (type "WAV", a string
// name) and locating its format record and sample data inside the RIFF image.
// Nothing is copied: the results point into the resource image.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// Finds resource `name` of type "WAV" in `module` and parses it. Returns 1 when
// found and everything asked for was located, else 0. A failure before the
// parse leaves the out-locations untouched.
int FindWavResource(HMODULE module, const char* name, const void** format, const uint8_t** data, uint32_t* size);

// Walks the RIFF image at `image` for the first "fmt " body and the first
// "data" chunk of non-zero size, for whichever out-locations are present.
// Returns 1 as soon as all asked for is found, else 0. The walk is bounded by
// the image's own RIFF size only: for images whose real length is known, use
// ParseWaveBounded.
int ParseWave(const uint8_t* image, const void** format, const uint8_t** data, uint32_t* size);

// ParseWave for an image of `length` bytes: the walk is also bounded by the
// length, and a header, or a chunk whose header or body would cross the RIFF
// size or the length, makes it return 0 at once. Never reads outside
// [image, image + length). On well-formed images it answers as ParseWave.
int ParseWaveBounded(const uint8_t* image, uint32_t length, const void** format, const uint8_t** data,
                     uint32_t* size);
