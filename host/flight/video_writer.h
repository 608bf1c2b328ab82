// The flight as a video: WebM with VP9 pictures and Opus sound, written
// through FFmpeg's libraries as the frames come, so nothing piles up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class VideoWriter {
public:
    // Opens `path` for frames of width x height (BGRA, as cairo draws them)
    // shown `fps` per second, and mono 16-bit sound at `sample_rate`.
    // Null with a message on failure.
    static std::unique_ptr<VideoWriter> Open(const std::string& path, int width, int height, int fps,
                                             int sample_rate, std::string* error);
    ~VideoWriter();

    // The next frame, shown 1/fps after the one before.
    bool AddFrame(const uint8_t* bgra, int stride, std::string* error);
    // The next `count` samples of the sound track.
    bool AddSound(const int16_t* samples, size_t count, std::string* error);
    // Flushes the encoders and closes the file.
    bool Finish(std::string* error);

    struct State;

private:
    explicit VideoWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
