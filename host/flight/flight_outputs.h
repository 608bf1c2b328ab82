// Pictures a flight leaves behind: an animated WebP of the frames (short
// flights: it holds every frame until the end) and a contact sheet.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "host/elements/bitmap_image.h"

class AnimationWriter {
public:
    AnimationWriter(int width, int height);
    ~AnimationWriter();
    // Adds a frame shown from `time_ms` on.
    bool Add(cairo_surface_t* frame, int time_ms);
    // Finishes at `end_ms` and writes the file; false with a message.
    bool Write(const std::string& path, int end_ms, std::string* error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct SheetPicture {
    SurfacePtr image;
    std::string caption;
};

// Lays the pictures out in a grid, each at half size with its caption.
bool WriteContactSheet(const std::vector<SheetPicture>& pictures, const std::string& title, const std::string& path,
                       std::string* error);
