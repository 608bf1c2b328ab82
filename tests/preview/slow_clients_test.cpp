// Two hundred clients that send their requests a byte at a time, or hold an
// event stream open, must not keep a normal client waiting: it is still
// answered within a second, nearly always at once. Prints the p99 latency of GET / under that load
// and the process's memory before and after, for the performance notes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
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

// A preview of the fake panel on a free loopback port.
class UnreadAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/preview_unread_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        module_ = dir_ + "/TVK_fake.dial.gau";
        std::ofstream(module_) << "FAKE GAUGE 0.1 0.1 0.3\n";
        panel_ = std::make_unique<FakePanel>(module_);
        ASSERT_TRUE(panel_->loaded()) << panel_->load_error();
        PreviewOptions options;
        options.port = 0;
        server_ = std::make_unique<PreviewServer>(panel_.get(), options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    void TearDown() override {
        for (int fd : unread_) close(fd);
        server_.reset();
        std::remove(module_.c_str());
        rmdir(dir_.c_str());
    }
    std::string Request(const std::string& path, bool keyed) {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n" +
               (keyed ? "X-Panelhost-Token: " + server_->access_key() + "\r\n" : "") + "\r\n";
    }
    // `clients` connections that send `count` requests one after another
    // and never read an answer.
    void SendUnread(int clients, const std::string& request, int count) {
        std::string pipelined;
        for (int i = 0; i < count; ++i) pipelined += request;
        for (int i = 0; i < clients; ++i) {
            const int fd = ConnectLoopback(server_->port(), 4096);
            ASSERT_GE(fd, 0);
            ASSERT_GT(send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL | MSG_DONTWAIT), 0);
            unread_.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }

    std::string dir_, module_;
    std::unique_ptr<FakePanel> panel_;
    std::unique_ptr<PreviewServer> server_;
    std::vector<int> unread_;
};

// Clients that send requests for the picture one after another on their
// connections and never read the answers must not hold up anyone: the others
// are still answered at once (they waited seconds each, for the write time
// limit of the workers those clients held).
TEST_F(UnreadAnswers, ClientsThatNeverReadTheirAnswersHoldUpNoOne) {
    SendUnread(8, Request("/api/frame.png", true), 50);
    httplib::Client client("127.0.0.1", server_->port());
    client.set_default_headers({{"X-Panelhost-Token", server_->access_key()}});
    std::vector<double> latencies_ms;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto result = client.Get(i % 2 ? "/api/state" : "/api/frame.png");
        latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ASSERT_TRUE(result) << i;
        EXPECT_EQ(result->status, 200) << i;
    }
    std::sort(latencies_ms.begin(), latencies_ms.end());
    std::printf("beside 8 clients that never read their answers: median %.2f ms, max %.2f ms\n",
                latencies_ms[latencies_ms.size() / 2], latencies_ms.back());
    EXPECT_LT(latencies_ms.back(), 1000.0);
}

// Requests for a stream without the key are refused as short requests:
// clients that send many and read no refusal take none of the streams'
// workers, and the owner's page still opens its streams at once.
TEST_F(UnreadAnswers, StreamRequestsWithoutTheKeyTakeNoStreamWorker) {
    SendUnread(24, Request("/api/events", false), 3000);
    for (const char* path : {"/api/events", "/api/frames"}) {
        const int fd = ConnectLoopback(server_->port());
        ASSERT_GE(fd, 0);
        const std::string request = Request(path, true);
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        pollfd watched{fd, POLLIN, 0};
        char status[13] = {};
        ASSERT_EQ(poll(&watched, 1, 1000), 1) << path << ": no answer within a second";
        ASSERT_EQ(recv(fd, status, 12, MSG_WAITALL), 12);
        EXPECT_STREQ(status, "HTTP/1.1 200") << path;
        close(fd);
    }
}

}  // namespace
