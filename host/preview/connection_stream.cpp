#include "host/preview/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

ConnectionStream::ConnectionStream(ClientConnection* connection, int write_timeout_ms)
    : connection_(connection),
      end_(std::min(connection->received.size(), connection->head.head_bytes + connection->head.body_bytes)),
      write_timeout_ms_(write_timeout_ms) {}

bool ConnectionStream::is_readable() const { return offset_ < end_; }

bool ConnectionStream::is_writable() const {
    if (failed_) return false;
    pollfd watched{connection_->fd, POLLOUT | POLLRDHUP, 0};
    if (poll(&watched, 1, write_timeout_ms_) <= 0) return false;
    return (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

ssize_t ConnectionStream::read(char* data, size_t size) {
    const size_t count = std::min(size, end_ - offset_);
    std::memcpy(data, connection_->received.data() + offset_, count);
    offset_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* data, size_t size) {
    size_t sent = 0;
    while (sent < size && !failed_) {
        const ssize_t count = send(connection_->fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        pollfd watched{connection_->fd, POLLOUT, 0};
        // A client that reads nothing for this long holds no worker longer.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && poll(&watched, 1, write_timeout_ms_) > 0 &&
            (watched.revents & (POLLHUP | POLLERR)) == 0) {
            continue;
        }
        failed_ = true;
    }
    return failed_ ? -1 : static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = connection_->remote_ip;
    port = connection_->remote_port;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    ip.clear();
    port = 0;
    if (getsockname(connection_->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

socket_t ConnectionStream::socket() const { return connection_->fd; }
