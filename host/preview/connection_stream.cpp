/*
 * Serves one request out of bytes its connection already holds and sends the answer in one of two
 * ways. With a budget, small writes gather in memory until Flush passes them to Send, which gives
 * the socket what it takes at once and leaves the rest in the connection's unsent bytes. Without a
 * budget, a write goes straight to Send, which waits for room up to the time limit. The first
 * failure is remembered, and nothing is sent after it.
 */
#include "host/preview/connection_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Beyond this an answer goes out as it comes: gathering a large picture
// would only copy it once more.
constexpr size_t kMostGathered = 64 * 1024;

}  // namespace

bool UnsentBudget::Take(size_t bytes) {
    // A lost exchange reloads held, so the limit is tested again with what other threads took
    // meanwhile. With a limit of 100 and 90 held, 10 more are taken and 11 are refused.
    size_t held = held_.load();
    do {
        if (held + bytes > limit_) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
}

// The end is clamped to what was received, so a head that counts more bytes than arrived cannot
// make read run past the buffer.
ConnectionStream::ConnectionStream(ClientConnection* connection, int write_timeout_ms, UnsentBudget* unsent)
    : connection_(connection),
      end_(std::min(connection->received.size(), connection->head.head_bytes + connection->head.body_bytes)),
      write_timeout_ms_(write_timeout_ms),
      unsent_(unsent) {}

bool ConnectionStream::is_readable() const { return offset_ < end_; }

bool ConnectionStream::is_writable() const {
    if (failed_) return false;
    // A short answer never waits for room: it is left unsent instead.
    pollfd watched{connection_->fd, static_cast<short>(unsent_ ? POLLRDHUP : POLLOUT | POLLRDHUP), 0};
    const int ready = poll(&watched, 1, unsent_ ? 0 : write_timeout_ms_);
    // With a budget the poll only looks for a hang-up, so nothing ready is the good case; on a
    // long-lived stream it means no room came in time.
    if (ready < 0 || (ready == 0 && !unsent_)) return false;
    return (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

ssize_t ConnectionStream::read(char* data, size_t size) {
    const size_t count = std::min(size, end_ - offset_);
    std::memcpy(data, connection_->received.data() + offset_, count);
    offset_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* data, size_t size) {
    if (unsent_ && gathered_.size() + size <= kMostGathered) {
        gathered_.append(data, size);
        return static_cast<ssize_t>(size);
    }
    // What was gathered goes first, so a piece too large to gather cannot overtake the bytes
    // written before it.
    if (!Flush() || !Send(data, size)) return -1;
    return static_cast<ssize_t>(size);
}

bool ConnectionStream::Flush() {
    if (gathered_.empty()) return !failed_;
    const bool sent = Send(gathered_.data(), gathered_.size());
    gathered_.clear();
    return sent;
}

bool ConnectionStream::Send(const char* data, size_t size) {
    if (failed_) return false;
    size_t sent = 0;
    // Behind bytes already left unsent, all of it waits.
    while (sent < size && !(unsent_ && !connection_->unsent.empty())) {
        const ssize_t count = send(connection_->fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && unsent_) break;
        pollfd watched{connection_->fd, POLLOUT, 0};
        // A client that reads nothing for this long holds no worker longer.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && poll(&watched, 1, write_timeout_ms_) > 0 &&
            (watched.revents & (POLLHUP | POLLERR)) == 0) {
            continue;
        }
        failed_ = true;
        return false;
    }
    if (sent < size) {
        // The client is not taking it now: the poller sends it on.
        if (!unsent_->Take(size - sent)) {
            failed_ = true;
            return false;
        }
        // The rest is copied, because Flush clears its gathered bytes as soon as Send returns.
        connection_->unsent.append(data + sent, size - sent);
    }
    return true;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = connection_->remote_ip;
    port = connection_->remote_port;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    ip = connection_->local_ip;
    port = connection_->local_port;
}

socket_t ConnectionStream::socket() const { return connection_->fd; }
