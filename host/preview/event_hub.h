// Hands news from the panel thread to the page's event streams: numbered
// events kept for a short while, and the number of the newest frame. A
// stream waits here for anything newer than what it has sent.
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

    // Waits up to `timeout_ms` for events after `*sequence` or a frame after
    // `*frame`; moves both cursors past what it returns. False once closed.
    bool Wait(uint64_t* sequence, uint64_t* frame, int timeout_ms, std::vector<HubEvent>* events,
              bool* new_frame);
    uint64_t sequence() const;
    uint64_t frame() const;

private:
    static constexpr size_t kKeptEvents = 512;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<HubEvent> events_;
    uint64_t sequence_ = 0;
    uint64_t frame_ = 0;
    bool closed_ = false;
};
