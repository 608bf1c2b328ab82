/*
 * Passes events and frame numbers between threads under one mutex, with a condition variable for
 * each kind of news. Publishers change the state under the lock and notify after releasing it, so
 * a woken thread need not wait for the publisher. Readers keep their own cursor, so several can
 * follow the same events.
 */
#include "host/preview/event_hub.h"

#include <chrono>

void EventHub::Publish(const std::string& type, const std::string& data) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({++sequence_, type, data});
        // A reader more than 512 events behind gets only those still kept.
        if (events_.size() > kKeptEvents) events_.pop_front();
    }
    events_changed_.notify_all();
}

void EventHub::PublishFrame(uint64_t frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = frame;
    }
    frame_changed_.notify_all();
}

void EventHub::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    events_changed_.notify_all();
    frame_changed_.notify_all();
}

bool EventHub::Wait(uint64_t* sequence, int timeout_ms, std::vector<HubEvent>* events) {
    std::unique_lock<std::mutex> lock(mutex_);
    events_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return closed_ || sequence_ > *sequence; });
    events->clear();
    for (const HubEvent& event : events_) {
        if (event.sequence > *sequence) events->push_back(event);
    }
    *sequence = sequence_;
    // Events still pending at the close are handed over together with the false.
    return !closed_;
}

uint64_t EventHub::WaitFrame(uint64_t frame, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    frame_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return closed_ || frame_ > frame; });
    // Only the newest number is kept: a reader at 7 may get 10 next and never see 8 or 9.
    return frame_;
}

uint64_t EventHub::sequence() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sequence_;
}

uint64_t EventHub::frame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frame_;
}
