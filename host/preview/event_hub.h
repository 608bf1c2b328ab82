// Hands news from the panel thread to the page: numbered events kept for a
// short while for the event streams, and the number of the newest frame for
// the frame requests. Each waits here for anything newer than it has sent.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct HubEvent {
    uint64_t sequence = 0;
    std::string type;         // SSE event name
    std::string data;         // JSON
};

class EventHub {
public:
    void Publish(const std::string& type, const std::string& data);
    void PublishFrame(uint64_t frame);
    // Wakes every waiter for good; later waits return at once.
    void Close();

    // Waits up to `timeout_ms` for events after `*sequence` and moves the
    // cursor past what it returns. False once closed.
    bool Wait(uint64_t* sequence, int timeout_ms, std::vector<HubEvent>* events);
    // Waits up to `timeout_ms` for a frame after `frame`; the newest frame
    // number (unchanged on time-out or once closed).
    uint64_t WaitFrame(uint64_t frame, int timeout_ms);
    uint64_t sequence() const;
    uint64_t frame() const;

private:
    static constexpr size_t kKeptEvents = 512;
    mutable std::mutex mutex_;
    // Apart, so that a frame wakes only the frame streams and an event only
    // the event streams: each wake-up costs a switch of threads.
    std::condition_variable events_changed_;
    std::condition_variable frame_changed_;
    std::deque<HubEvent> events_;
    uint64_t sequence_ = 0;
    uint64_t frame_ = 0;
    bool closed_ = false;
};
