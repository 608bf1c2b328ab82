/*
 * Accepts the preview's HTTP connections and moves them between one poll thread and two worker
 * pools. The poll thread owns waiting_ without a lock and reads until a request is whole, then
 * Serve hands the connection to a pool. The worker answers and passes it back through returned_,
 * under its mutex, and wakes the poller through a pipe. Answer bytes the client has not taken yet
 * are sent by the poller before the next request starts. Listen must succeed before Start, and
 * Stop joins the poller before it shuts the pools down.
 */
#include "host/preview/preview_connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/preview/json_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* StatusText(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 417: return "Expectation Failed";
        case 431: return "Request Header Fields Too Large";
        default: return "Service Unavailable";
    }
}

// A short answer sent without waiting: the connection closes after it.
void SendAndForget(int fd, const std::string& text) {
    (void)send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// For a family other than IPv4 or IPv6 the text is empty and `port` keeps its old value.
std::string IpText(const sockaddr_storage& address, int* port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
        *port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
        *port = ntohs(in6->sin6_port);
    }
    return text;
}

}  // namespace

bool PreviewHttp::ServeOne(httplib::Stream& stream) {
    bool closed = false;
    const bool written = process_request(stream, false, closed, nullptr);
    return written && !closed;
}

PreviewConnections::PreviewConnections(PreviewHttp* http, const ConnectionLimits& limits, LongLived long_lived)
    : http_(http), limits_(limits), long_lived_(std::move(long_lived)), unsent_(limits.max_unsent_bytes) {}

PreviewConnections::~PreviewConnections() {
    // The poller polls listener_ and wake_, so it must have ended before they are closed.
    Stop();
    if (listener_ >= 0) close(listener_);
    for (int fd : wake_) {
        if (fd >= 0) close(fd);
    }
}

bool PreviewConnections::Listen(const std::string& address, int port, std::string* error) {
    const std::string where = (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
                              std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        *error = "'" + address + "' is not an IP address to listen on (e.g. 127.0.0.1 or ::1)";
        return false;
    }
    listener_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Only SO_REUSEADDR (a restart may bind while old connections linger);
    // never SO_REUSEPORT, which would let a second listener share the port.
    const int yes = 1;
    if (listener_ >= 0) setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    const bool bound = listener_ >= 0 && bind(listener_, found->ai_addr, found->ai_addrlen) == 0 &&
                       listen(listener_, 128) == 0;
    // Kept before freeaddrinfo, which may change errno.
    const int reason = errno;
    freeaddrinfo(found);
    if (!bound) {
        if (reason == EADDRINUSE) {
            *error = "port " + std::to_string(port) + " is already in use on " + address +
                     " (by another preview or another program); choose another port with --port, or --port 0 "
                     "for any free one";
        } else {
            *error = "cannot listen on " + where + ": " + std::strerror(reason);
        }
        return false;
    }
    // Port 0 lets the system choose, so the real port is read back from the socket.
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length);
    IpText(local, &port_);
    // Non-blocking at both ends: Poll reads until the pipe is empty, and Wake must not hold up a
    // worker when it is full.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::string("cannot make the server's wake-up pipe: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void PreviewConnections::Start() {
    http_->SetServing(listener_);
    short_pool_.reset(new httplib::ThreadPool(static_cast<size_t>(limits_.short_workers)));
    stream_pool_.reset(new httplib::ThreadPool(static_cast<size_t>(limits_.stream_workers)));
    poller_ = std::thread([this] { Poll(); });
}

void PreviewConnections::Stop() {
    if (stopping_.exchange(true)) return;
    http_->SetServing(-1);
    Wake();
    // The poller is what fills the pools, so it ends first and nothing is queued after their
    // shutdown.
    if (poller_.joinable()) poller_.join();
    // Workers end their requests (streams see the server stopping) and
    // close their connections themselves.
    if (short_pool_) short_pool_->shutdown();
    if (stream_pool_) stream_pool_->shutdown();
    // A worker that read stopping_ just before it was set may still have returned its connection.
    // The threads are joined by now, so returned_ needs no lock.
    for (auto& connection : returned_) Close(std::move(connection));
    returned_.clear();
}

void PreviewConnections::Wake() {
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    if (wake_[1] >= 0) (void)!write(wake_[1], "w", 1);
}

// Each pass takes back served connections, ends expired ones, then sleeps until a socket, the wake
// pipe or the nearest deadline needs it. A connection that is closed or handed to a worker leaves
// a null slot in waiting_, erased afterwards.
void PreviewConnections::Poll() {
    std::vector<pollfd> watched;
    while (!stopping_) {
        {
            std::vector<std::unique_ptr<Connection>> returned;
            {
                std::lock_guard<std::mutex> lock(returned_mutex_);
                // Swapped out so that the mutex is not held while requests are scanned and queued.
                returned.swap(returned_);
            }
            // A client may have sent its next request already.
            for (auto& connection : returned) {
                TakeRequest(connection);
                if (connection) waiting_.push_back(std::move(connection));
            }
        }
        const auto now = Clock::now();
        auto next_deadline = now + std::chrono::hours(1);
        for (auto& connection : waiting_) {
            // A client that took nothing of its answer in time is closed.
            if (connection->deadline <= now && !connection->draining && !connection->received.empty() &&
                connection->unsent.empty()) {
                // Only a partly received request gets an answer. Refuse moves the deadline 2
                // seconds on, and with draining set the next expiry closes the connection.
                Refuse(connection.get(), 408, "request not received in time");
            } else if (connection->deadline <= now) {
                Close(std::move(connection));
                continue;
            }
            next_deadline = std::min(next_deadline, connection->deadline);
        }
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), nullptr), waiting_.end());

        watched.assign({{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}});
        // Entry i of waiting_ is watched[i + 2]. An unsent answer is waited on for writing only,
        // so further requests stay in the socket until it is gone.
        for (auto& connection : waiting_)
            watched.push_back({connection->fd, static_cast<short>(connection->unsent.empty() ? POLLIN : POLLOUT), 0});
        // The cast rounds down; 1 ms more keeps poll from waking just before the deadline: 1.5 ms
        // left gives 1 + 1 = 2.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_deadline - now).count() + 1;
        if (poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(wait, 60000))) < 0) continue;
        if (watched[0].revents) {
            char drain[64];
            // Drained before the next pass swaps returned_: since Return pushes first and wakes
            // second, a connection pushed later leaves a fresh byte.
            while (read(wake_[0], drain, sizeof(drain)) > 0) {
            }
        }
        const size_t polled = watched.size() - 2;
        for (size_t i = 0; i < polled; ++i) {
            if (!watched[i + 2].revents) continue;
            if (!waiting_[i]->unsent.empty()) {
                SendUnsent(waiting_[i]);
                continue;
            }
            Receive(waiting_[i].get());
            if (waiting_[i]->fd < 0) {
                waiting_[i].reset();
            } else if (!waiting_[i]->draining) {
                TakeRequest(waiting_[i]);
            }
        }
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), nullptr), waiting_.end());
        // After the loop and the erase, because Accept adds to and erases from waiting_ and reads
        // the deadline of its entries, which must not be null.
        if (watched[1].revents) Accept();
    }
    for (auto& connection : waiting_) Close(std::move(connection));
    waiting_.clear();
}

// Runs until accept4 fails, which on this non-blocking listener is the usual sign that no client
// is left.
void PreviewConnections::Accept() {
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (open_.load() >= limits_.max_connections) {
            // Full: the connection that has waited longest for its request
            // makes room. Connections being served are never dropped.
            auto oldest = std::min_element(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) {
                return a->deadline < b->deadline;
            });
            if (oldest == waiting_.end()) {
                SendAndForget(fd, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                close(fd);
                continue;
            }
            Close(std::move(*oldest));
            waiting_.erase(oldest);
        }
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->remote_ip = IpText(address, &connection->remote_port);
        // Looked up once here: the library asks for it on every request.
        sockaddr_storage local{};
        socklen_t local_length = sizeof(local);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) == 0) {
            connection->local_ip = IpText(local, &connection->local_port);
        }
        // Receive does not extend this: the whole request must arrive within the limit, however
        // steadily its bytes trickle in.
        connection->deadline = Clock::now() + std::chrono::milliseconds(limits_.request_timeout_ms);
        ++open_;
        waiting_.push_back(std::move(connection));
    }
}

void PreviewConnections::Receive(Connection* connection) {
    // Never more than one request's worth, so a flood stays bounded.
    const size_t most = limits_.request.max_head_bytes + limits_.request.max_body_bytes;
    char buffer[16384];
    for (;;) {
        // Capping the size at most + 1 keeps the unsigned subtraction from wrapping: with most at
        // 100, 40 bytes held leave 61 and 101 leave 0.
        const size_t room = most + 1 - std::min(most + 1, connection->received.size());
        if (room == 0) return;
        const ssize_t count = recv(connection->fd, buffer, std::min(room, sizeof(buffer)), 0);
        if (count > 0 && connection->draining) {
            connection->drained += static_cast<size_t>(count);
            // After a refusal the bytes are counted and thrown away; past 1 MiB (1,048,576)
            // control falls through to the close below.
            if (connection->drained <= (1u << 20)) continue;
        } else if (count > 0) {
            connection->received.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Hung up, or broken: nothing more will come.
        close(connection->fd);
        // No Give to unsent_ is needed: Poll calls this only while unsent is empty.
        connection->fd = -1;
        --open_;
        return;
    }
}

void PreviewConnections::SendUnsent(std::unique_ptr<Connection>& connection) {
    std::string& unsent = connection->unsent;
    size_t sent = 0;
    while (sent < unsent.size()) {
        const ssize_t count = send(connection->fd, unsent.data() + sent, unsent.size() - sent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += static_cast<size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            Close(std::move(connection));
            return;
        }
    }
    // No progress leaves the deadline alone, so a stalled client runs out of time.
    if (sent == 0) return;
    unsent.erase(0, sent);
    // Close gives back only what is still in unsent, so the bytes sent are returned to the budget
    // here, once.
    unsent_.Give(sent);
    if (!unsent.empty()) {
        connection->deadline = Clock::now() + std::chrono::milliseconds(limits_.write_timeout_ms);
        return;
    }
    std::string().swap(unsent);  // an idle connection keeps no answer's room
    if (connection->close_when_sent) {
        Close(std::move(connection));
        return;
    }
    connection->deadline = Clock::now() + std::chrono::milliseconds(limits_.request_timeout_ms);
    // The next request may already be whole in received, and poll does not report bytes that were
    // read earlier.
    TakeRequest(connection);
}

// Hands the connection to Serve once head and body are complete, leaving it null; otherwise it
// stays with the caller, refused or waiting for more.
void PreviewConnections::TakeRequest(std::unique_ptr<Connection>& connection) {
    // The next request waits until the client has taken the last answer.
    if (!connection->unsent.empty()) return;
    // head_ready keeps a finished head from being scanned again each time more of the body
    // arrives.
    if (!connection->head_ready) {
        int status = 0;
        std::string reason;
        switch (ScanRequestHead(connection->received, limits_.request, &connection->head, &status, &reason)) {
            case HeadScan::Incomplete: return;
            case HeadScan::Refused: Refuse(connection.get(), status, reason); return;
            case HeadScan::Complete: break;
        }
        connection->head_ready = true;
        RequestHead& head = connection->head;
        if (head.expects_continue) {
            // Answered here, once the limits are known to hold; the library
            // would answer again, so it does not see the header.
            connection->received.erase(head.expect_line_at, head.expect_line_bytes);
            // A 22-byte Expect line cut from a 200-byte head leaves 178, so head plus body still
            // marks the request's end.
            head.head_bytes -= head.expect_line_bytes;
            head.expects_continue = false;
            if (connection->received.size() < head.head_bytes + head.body_bytes) {
                SendAndForget(connection->fd, "HTTP/1.1 100 Continue\r\n\r\n");
            }
        }
    }
    // A worker is taken only for a whole request, so a slow sender holds none.
    if (connection->received.size() < connection->head.head_bytes + connection->head.body_bytes) return;
    const bool long_lived = long_lived_(connection->head);
    // A stream occupies its worker for as long as it runs; with 4 workers a fifth would sit in the
    // queue unanswered, so it is refused.
    if (long_lived && streams_.load() >= limits_.stream_workers) {
        Refuse(connection.get(), 503, "too many preview pages open; close one and reload");
        return;
    }
    Serve(std::move(connection), long_lived);
}

void PreviewConnections::Serve(std::unique_ptr<Connection> connection, bool long_lived) {
    if (long_lived) ++streams_;
    // The pool stores copyable std::function objects and a unique_ptr cannot be copied, hence the
    // shared holder.
    auto shared = std::make_shared<std::unique_ptr<Connection>>(std::move(connection));
    auto work = [this, shared, long_lived] {
        std::unique_ptr<Connection> connection = std::move(*shared);
        ConnectionStream stream(connection.get(), limits_.write_timeout_ms, long_lived ? nullptr : &unsent_);
        const bool served = http_->ServeOne(stream);
        // Flush stands first so that it runs even when ServeOne returned false.
        const bool sent = stream.Flush() && served;
        if (long_lived) --streams_;
        const bool unsent = !connection->unsent.empty();
        if (!sent || stopping_ || (connection->head.close && !unsent)) {
            Close(std::move(connection));
            return;
        }
        // True here only with bytes unsent: closing waits until SendUnsent has delivered them, or
        // the client would lose the end of its answer.
        connection->close_when_sent = connection->head.close;
        // Bytes past this request are the start of the next: 300 received for a 200-byte head and
        // a 50-byte body leave 50.
        connection->received.erase(0, connection->head.head_bytes + connection->head.body_bytes);
        connection->head_ready = false;
        // A client that does not take its answer is given the write time
        // limit, an idle one the request time limit.
        connection->deadline =
            Clock::now() + std::chrono::milliseconds(unsent ? limits_.write_timeout_ms : limits_.request_timeout_ms);
        Return(std::move(connection));
    };
    (long_lived ? stream_pool_ : short_pool_)->enqueue(std::move(work));
}

void PreviewConnections::Return(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard<std::mutex> lock(returned_mutex_);
        returned_.push_back(std::move(connection));
    }
    Wake();
}

// Leaves the connection open but draining; it is closed at hang-up or at the new deadline.
void PreviewConnections::Refuse(Connection* connection, int status, const std::string& reason) {
    const std::string body = "{\"error\":" + JsonString(reason) + "}";
    SendAndForget(connection->fd, "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                                      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // Reading on for a moment lets the client finish sending and read the
    // answer; closing with its bytes unread would reset the connection.
    shutdown(connection->fd, SHUT_WR);
    connection->draining = true;
    connection->received.clear();
    connection->deadline = Clock::now() + std::chrono::seconds(2);
}

// Taking the pointer by value empties the caller's slot, which Poll relies on to erase it. A null
// or already closed connection is ignored, so open_ is counted down once.
void PreviewConnections::Close(std::unique_ptr<Connection> connection) {
    if (!connection || connection->fd < 0) return;
    unsent_.Give(connection->unsent.size());
    connection->unsent.clear();
    close(connection->fd);
    connection->fd = -1;
    --open_;
}
