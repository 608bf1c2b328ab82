// One client connection of the preview, and the stream the HTTP library reads
// a request from and writes its answer to: the request comes from bytes
// already received whole, the answer goes out with a time limit on each
// write, and a client that hung up is noticed at once.
#pragma once

#include <httplib.h>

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
    std::string remote_ip;
    int remote_port = 0;
    std::string local_ip;        // the address the client reached
    int local_port = 0;
};

class ConnectionStream : public httplib::Stream {
public:
    // A short answer (`gather` true) is gathered and sent in one piece by
    // Flush: its head and body then travel in one packet, not two.
    ConnectionStream(ClientConnection* connection, int write_timeout_ms, bool gather = false);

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
    // Sends what was gathered; false when the client did not take it.
    bool Flush();

private:
    bool Send(const char* data, size_t size);

    ClientConnection* connection_;
    size_t end_;                 // end of this request in connection_->received
    size_t offset_ = 0;
    int write_timeout_ms_;
    bool failed_ = false;
    bool gather_;
    std::string gathered_;
};
