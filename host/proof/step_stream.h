// A flight's frames and sound, step by step, sent through a file descriptor
// (a pipe from the process that flies it): each step carries only the box of
// pixels that changed since the step before, and its sound samples unless
// silent. Both ends hold one frame, whatever the flight's length.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

class StepWriter {
public:
    explicit StepWriter(int fd) : fd_(fd) {}

    // The next step. Every frame has the first frame's size.
    bool AddStep(cairo_surface_t* frame, const std::vector<int16_t>& sound, std::string* error);
    // The panel is open and the flight begins.
    bool Ready(std::string* error);
    // The flight ended: well (empty `failure`), or with that message.
    bool End(const std::string& failure, std::string* error);
    uint64_t bytes() const { return bytes_; }

private:
    bool Write(const void* data, size_t size, std::string* error);

    int fd_;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> previous_;  // the last frame sent, to find what changed
    std::vector<uint32_t> box_;       // scratch: a box's pixels
    size_t steps_ = 0;
    uint64_t bytes_ = 0;
};

class StepReader {
public:
    explicit StepReader(int fd) : fd_(fd) {}

    enum Next { kReady, kStep, kEnd, kFlightFailed, kBroken };
    // Reads what comes next: the flight's start, a step (`frame`, the step
    // before's frame or any surface of the right size for the first, becomes
    // this step's frame; null before the first step), the end of the flight,
    // or a failure: the flight's own or the stream's (broken off, damaged),
    // with its message in `error`.
    Next Read(cairo_surface_t* frame, std::vector<int16_t>* sound, std::string* error);

private:
    bool ReadBytes(void* data, size_t size, std::string* error);

    int fd_;
    std::vector<uint32_t> box_;
};
