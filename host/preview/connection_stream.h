// One client connection of the preview, and the stream the HTTP library reads
// a request from and writes its answer to: the request comes from bytes
// already received whole; a short answer never makes its worker wait (what
// the client does not take at once waits in the connection, for the poller),
// a long-lived stream's each write has a time limit; a client that hung up
// is noticed at once.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>

#include "host/preview/request_head.h"

struct ClientConnection {
    int fd = -1;
    std::string received;        // bytes not yet served, from the start of the next request
    RequestHead head;            // of that request, once whole
    bool head_ready = false;
    bool draining = false;       // refused: what still comes is read and dropped
    size_t drained = 0;
    std::chrono::steady_clock::time_point deadline;
    // Bytes of the last short answer the client has not taken yet; the
    // poller sends them as it takes them, and reads no further request
    // until they are gone.
    std::string unsent;
    bool close_when_sent = false;  // the client asked to close after that answer
    std::string remote_ip;
    int remote_port = 0;
    std::string local_ip;        // the address the client reached
    int local_port = 0;
};

// How many unsent bytes all connections may hold together; beyond it a
// client that leaves its answers unread loses its connection.
class UnsentBudget {
public:
    explicit UnsentBudget(size_t limit) : limit_(limit) {}
    bool Take(size_t bytes);
    void Give(size_t bytes) { held_ -= bytes; }
    size_t held() const { return held_.load(); }

private:
    size_t limit_;
    std::atomic<size_t> held_{0};
};

class ConnectionStream : public httplib::Stream {
public:
    // A short answer (`unsent` given) is gathered and sent in one piece by
    // Flush: its head and body then travel in one packet, not two; what the
    // client does not take at once is left in the connection's `unsent`,
    // counted against `unsent`. Without it (a long-lived stream) each write
    // waits up to `write_timeout_ms` for the client to take it.
    ConnectionStream(ClientConnection* connection, int write_timeout_ms, UnsentBudget* unsent = nullptr);

    bool is_readable() const override;
    // False once the client has hung up, so a stream to a closed page ends.
    bool is_writable() const override;
    ssize_t read(char* data, size_t size) override;
    ssize_t write(const char* data, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override;

    // The request's bytes, served; what follows belongs to the next request.
    size_t consumed() const { return offset_; }
    // Sends what was gathered (or leaves it unsent); false when the
    // connection failed.
    bool Flush();

private:
    bool Send(const char* data, size_t size);

    ClientConnection* connection_;
    size_t end_;                 // end of this request in connection_->received
    size_t offset_ = 0;
    int write_timeout_ms_;
    bool failed_ = false;
    UnsentBudget* unsent_;       // null: waits for the client instead
    std::string gathered_;
};
