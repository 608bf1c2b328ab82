// A flight's frames and sound, step by step, kept in a temporary file so a
// second flight can be held against it frame for frame: each step stores
// only the box of pixels that changed since the step before, compressed,
// and the step's sound samples. Memory stays at one frame whatever the
// flight's length; the file grows with what moves on the panel.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class FlightRecording {
public:
    FlightRecording() = default;
    FlightRecording(const FlightRecording&) = delete;
    FlightRecording& operator=(const FlightRecording&) = delete;
    ~FlightRecording();

    // Starts an empty recording in an anonymous temporary file (removed
    // when closed). False with a message when none can be made.
    bool Open(std::string* error);
    // Adds the next step. Every frame has the first frame's size.
    bool AddStep(cairo_surface_t* frame, const std::vector<int16_t>& sound, std::string* error);
    // Back to the first step, for reading.
    bool Rewind(std::string* error);
    // Reads the next step: `frame` (the step before's frame, or any surface
    // of the right size for the first) becomes this step's frame.
    bool NextStep(cairo_surface_t* frame, std::vector<int16_t>* sound, std::string* error);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t steps() const { return steps_; }
    uint64_t bytes() const { return bytes_; }

private:
    bool Write(const void* data, size_t size, std::string* error);
    bool Read(void* data, size_t size, std::string* error);

    FILE* file_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> previous_;  // the last frame written, to find what changed
    std::vector<uint8_t> packed_;     // scratch: a box's pixels, compressed
    std::vector<uint32_t> box_;       // scratch: a box's pixels
    size_t steps_ = 0;
    uint64_t bytes_ = 0;
};
