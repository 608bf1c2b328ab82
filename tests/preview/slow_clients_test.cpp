// Two hundred clients that send their requests a byte at a time, or hold an
// event stream open, must not keep a normal client waiting: it is still
// answered within a second, nearly always at once. Prints the p99 latency of GET / under that load
// and the process's memory before and after, for the performance notes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_panel.h"
#include "loopback_client.h"
#include "host/preview/preview_server.h"

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

TEST(SlowClients, ANormalClientIsServedPromptlyBesideTwoHundredSlowOnes) {
    char pattern[] = "/tmp/preview_slow_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string module = std::string(pattern) + "/TVK_fake.dial.gau";
    std::ofstream(module) << "FAKE GAUGE 0.1 0.1 0.3\n";
    FakePanel panel(module);
    ASSERT_TRUE(panel.loaded()) << panel.load_error();
    PreviewOptions options;
    options.port = 0;
    PreviewServer server(&panel, options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    // Each with the preview's key, so that each is served in full.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\nX-Panelhost-Token: " +
                             server.access_key() + "\r\n";
    const long before_kib = ResidentKiB();

    // Three kinds of slow client: a head a byte at a time, a body a byte at
    // a time, and a page's event stream left open.
    const std::string slow_head = "GET /api/state HTTP/1.1\r\n" + host + "X-Slow: " + std::string(4000, 's');
    const std::string slow_body = "PUT /api/scenario HTTP/1.1\r\n" + host +
                                  "X-Panelhost: 1\r\nContent-Length: 60000\r\n\r\n" + std::string(4000, 'b');
    const std::string stream = "GET /api/events HTTP/1.1\r\n" + host + "\r\n";
    struct Slow {
        int fd;
        const std::string* bytes;
        size_t sent;
    };
    std::vector<Slow> slow;
    for (int i = 0; i < 200; ++i) {
        const std::string* bytes = i % 10 == 9 ? &stream : i % 2 ? &slow_body : &slow_head;
        const int fd = ConnectLoopback(server.port());
        ASSERT_GE(fd, 0) << i;
        const size_t first = bytes == &stream ? stream.size() : 1;
        ASSERT_EQ(send(fd, bytes->data(), first, MSG_NOSIGNAL), static_cast<ssize_t>(first));
        slow.push_back({fd, bytes, first});
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (Slow& client : slow) {
                if (client.sent < client.bytes->size()) {
                    if (send(client.fd, client.bytes->data() + client.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                        ++client.sent;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    std::vector<double> latencies_ms;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        httplib::Client client("127.0.0.1", server.port());
        client.set_default_headers({{"X-Panelhost-Token", server.access_key()}});
        const auto start = std::chrono::steady_clock::now();
        auto result = client.Get("/");
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(result) << "no answer under load";
        EXPECT_EQ(result->status, 200);
        latencies_ms.push_back(ms);
    }
    const long after_kib = ResidentKiB();
    done = true;
    trickle.join();
    for (const Slow& client : slow) close(client.fd);

    std::sort(latencies_ms.begin(), latencies_ms.end());
    const double p99 = latencies_ms[latencies_ms.size() * 99 / 100];
    std::printf("GET / beside 200 slow clients: %zu requests, median %.2f ms, p99 %.2f ms, max %.2f ms; "
                "resident memory %ld KiB before the slow clients, %ld KiB with them\n",
                latencies_ms.size(), latencies_ms[latencies_ms.size() / 2], p99, latencies_ms.back(), before_kib,
                after_kib);
    // Starved, a client waited tens of seconds. Thousands of connections in
    // three seconds may now and then lose a SYN to a busy machine, which the
    // client's kernel sends again a second later: that one may take a second.
    EXPECT_LT(p99, 100.0);
    EXPECT_LT(latencies_ms.back(), 2500.0);
    std::remove(module.c_str());
    rmdir(pattern);
}

// Clients that send requests for the picture one after another on their
// connections and never read the answers must not hold up anyone: the others
// are still answered at once (they waited seconds each, for the write time
// limit of the workers those clients held).
TEST(SlowClients, ClientsThatNeverReadTheirAnswersHoldUpNoOne) {
    char pattern[] = "/tmp/preview_unread_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string module = std::string(pattern) + "/TVK_fake.dial.gau";
    std::ofstream(module) << "FAKE GAUGE 0.1 0.1 0.3\n";
    FakePanel panel(module);
    ASSERT_TRUE(panel.loaded()) << panel.load_error();
    PreviewOptions options;
    options.port = 0;
    PreviewServer server(&panel, options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string request = "GET /api/frame.png HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                "\r\nX-Panelhost-Token: " + server.access_key() + "\r\n\r\n";
    std::string pipelined;
    for (int i = 0; i < 50; ++i) pipelined += request;
    std::vector<int> unread;
    for (int i = 0; i < 8; ++i) {
        const int fd = ConnectLoopback(server.port(), 4096);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL), static_cast<ssize_t>(pipelined.size()));
        unread.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    httplib::Client client("127.0.0.1", server.port());
    client.set_default_headers({{"X-Panelhost-Token", server.access_key()}});
    std::vector<double> latencies_ms;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto result = client.Get(i % 2 ? "/api/state" : "/api/frame.png");
        latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ASSERT_TRUE(result) << i;
        EXPECT_EQ(result->status, 200) << i;
    }
    for (int fd : unread) close(fd);
    std::sort(latencies_ms.begin(), latencies_ms.end());
    std::printf("beside 8 clients that never read their answers: median %.2f ms, max %.2f ms\n",
                latencies_ms[latencies_ms.size() / 2], latencies_ms.back());
    EXPECT_LT(latencies_ms.back(), 1000.0);
    std::remove(module.c_str());
    rmdir(pattern);
}

}  // namespace
