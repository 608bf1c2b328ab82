// Writing a frame in the format its file name asks for: .png (also the
// default without an extension), .jpg or .jpeg.
#pragma once

#include <cairo.h>

#include <string>

// The formats offered, for messages: ".png, .jpg and .jpeg".
const char* OfferedImageFormats();
// Whether `path` names a format offered.
bool IsOfferedImagePath(const std::string& path);
// False with a message on failure.
bool SaveImage(cairo_surface_t* frame, const std::string& path, std::string* error);
