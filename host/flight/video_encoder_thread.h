// Encodes the flight's video on a thread of its own, beside the drawing.
// Frames and sound wait in a short queue: when the encoder falls behind,
// drawing waits for it instead of piling frames up in memory.
#pragma once

#include <cairo.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/flight/video_writer.h"

class VideoEncoderThread {
public:
    VideoEncoderThread(std::unique_ptr<VideoWriter> writer, size_t max_queued_frames = 8);
    ~VideoEncoderThread();

    // Queues a copy of the frame; false once the encoder has failed.
    bool AddFrame(cairo_surface_t* frame);
    // Queues the next stretch of the sound track.
    bool AddSound(const std::vector<int16_t>& samples);
    // Waits for the queue to empty and closes the file; false with a message.
    bool Finish(std::string* error);

private:
    struct Job {
        std::vector<uint8_t> pixels;  // empty for a stretch of sound
        int stride = 0;
        std::vector<int16_t> sound;
    };
    bool Push(Job job);
    void Run();

    std::unique_ptr<VideoWriter> writer_;
    const size_t max_queued_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<std::vector<uint8_t>> spare_;  // encoded frames' buffers, for reuse
    size_t queued_frames_ = 0;
    bool closing_ = false, failed_ = false;
    std::string error_;
    std::thread thread_;
};
