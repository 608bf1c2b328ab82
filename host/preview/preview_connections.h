// The preview's side of the sockets: one listener on the address asked for,
// one thread that reads every request (head and body) within its limits and
// time and sends on what clients did not take of their short answers, and
// two pools of workers that hand whole requests to the HTTP library: a small
// one for short requests and one for long-lived streams, so that neither
// slow clients, clients that do not read, nor open pages can keep a short
// request waiting.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/preview/connection_stream.h"
#include "host/preview/request_head.h"

struct ConnectionLimits {
    RequestLimits request;
    size_t max_connections = 512;     // beyond this the longest-waiting idle one is closed
    int short_workers = 4;
    int stream_workers = 20;          // long-lived requests served at once
    int request_timeout_ms = 10000;   // for a whole request to arrive, and for an idle connection
    int write_timeout_ms = 5000;      // for each write to make progress
    // Short answers left unsent by clients that do not read, all together.
    size_t max_unsent_bytes = 64u << 20;
};

// The HTTP library's request processing, fed from our own connections.
class PreviewHttp : public httplib::Server {
public:
    // One request, whose bytes `stream` holds; false when the connection
    // cannot go on.
    bool ServeOne(httplib::Stream& stream);
    // While serving, the library's streams run; after, they end.
    void SetServing(int listener) { svr_sock_ = listener; }
};

class PreviewConnections {
public:
    // Which requests may stay open for long (event and frame streams).
    using LongLived = std::function<bool(const RequestHead&)>;
    PreviewConnections(PreviewHttp* http, const ConnectionLimits& limits, LongLived long_lived);
    ~PreviewConnections();

    // Binds `address`:`port` (0 for any free port); a clear message when it
    // cannot, naming the address and port.
    bool Listen(const std::string& address, int port, std::string* error);
    int port() const { return port_; }
    void Start();
    void Stop();
    // Connections open now (for tests and the load benchmark).
    size_t open_connections() const { return open_.load(); }

private:
    using Connection = ClientConnection;
    void Poll();
    void Accept();
    void Receive(Connection* connection);
    // Sends on what a client left of its last answer; when it is all gone,
    // takes the connection's next request.
    void SendUnsent(std::unique_ptr<Connection>& connection);
    // Dispatches the connection if its next request is whole (taking it
    // from `connection`), or refuses it when a limit is broken.
    void TakeRequest(std::unique_ptr<Connection>& connection);
    void Serve(std::unique_ptr<Connection> connection, bool long_lived);
    void Return(std::unique_ptr<Connection> connection);
    void Refuse(Connection* connection, int status, const std::string& reason);
    void Close(std::unique_ptr<Connection> connection);
    void Wake();

    PreviewHttp* http_;
    ConnectionLimits limits_;
    LongLived long_lived_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> open_{0};
    std::atomic<int> streams_{0};
    UnsentBudget unsent_;
    std::thread poller_;
    std::unique_ptr<httplib::ThreadPool> short_pool_;
    std::unique_ptr<httplib::ThreadPool> stream_pool_;
    // Read by the poller alone.
    std::vector<std::unique_ptr<Connection>> waiting_;
    // Handed back by workers after a request, for the poller to pick up.
    std::mutex returned_mutex_;
    std::vector<std::unique_ptr<Connection>> returned_;
};
