/*
 * Hands copies of frames and stretches of sound through one queue to a thread that feeds the
 * writer in the order they came. One lock guards the queue, the spare buffers and the flags, and
 * one condition variable signals each change to both sides. After a failure the thread keeps
 * emptying the queue without encoding, and Push turns new jobs away. Finish lets the queue drain,
 * joins the thread and reports the first error.
 */
#include "host/flight/video_encoder_thread.h"

#include <cstring>

// The thread starts in the last initializer, as `thread_` is declared last: Run uses the other
// members at once.
VideoEncoderThread::VideoEncoderThread(std::unique_ptr<VideoWriter> writer, size_t max_queued_frames)
    : writer_(std::move(writer)), max_queued_(max_queued_frames), thread_([this] { Run(); }) {}

VideoEncoderThread::~VideoEncoderThread() {
    std::string ignored;
    Finish(&ignored);
}

bool VideoEncoderThread::AddFrame(cairo_surface_t* frame) {
    // Cairo may hold back drawing; the flush brings it into the pixels before they are copied.
    cairo_surface_flush(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    const size_t bytes = static_cast<size_t>(stride) * cairo_image_surface_get_height(frame);
    Job job;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!spare_.empty()) {
            job.pixels = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    job.pixels.resize(bytes);
    std::memcpy(job.pixels.data(), cairo_image_surface_get_data(frame), bytes);
    job.stride = stride;
    return Push(std::move(job));
}

bool VideoEncoderThread::AddSound(const std::vector<int16_t>& samples) {
    if (samples.empty()) return true;
    Job job;
    job.sound = samples;
    return Push(std::move(job));
}

bool VideoEncoderThread::Push(Job job) {
    std::unique_lock<std::mutex> hold(lock_);
    const bool frame = !job.pixels.empty();
    // Just frames wait for room; sound is queued at once. A failure also ends the wait.
    changed_.wait(hold, [&] { return failed_ || !frame || queued_frames_ < max_queued_; });
    if (failed_ || closing_) return false;
    queued_frames_ += frame ? 1 : 0;
    queue_.push_back(std::move(job));
    changed_.notify_all();
    return true;
}

void VideoEncoderThread::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) break;  // closing, and all is encoded
        Job job = std::move(queue_.front());
        queue_.pop_front();
        hold.unlock();
        std::string error;
        // Encoding runs without the lock, so the drawing side can go on queueing. Reading
        // `failed_` here is sound because no other thread writes it.
        bool ok = failed_ || (job.pixels.empty() ? writer_->AddSound(job.sound.data(), job.sound.size(), &error)
                                                 : writer_->AddFrame(job.pixels.data(), job.stride, &error));
        hold.lock();
        if (!job.pixels.empty()) {
            --queued_frames_;
            if (spare_.size() < max_queued_) spare_.push_back(std::move(job.pixels));
        }
        if (!ok && !failed_) {
            failed_ = true;
            error_ = error;
        }
        changed_.notify_all();
    }
    if (!failed_) {
        hold.unlock();
        std::string error;
        bool ok = writer_->Finish(&error);
        hold.lock();
        if (!ok) {
            failed_ = true;
            error_ = error;
        }
    }
    changed_.notify_all();
}

bool VideoEncoderThread::Finish(std::string* error) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
        changed_.notify_all();
    }
    // The destructor calls Finish again, when there is nothing left to join. After the join
    // `failed_` and `error_` need no lock.
    if (thread_.joinable()) thread_.join();
    if (failed_) *error = error_;
    return !failed_;
}
