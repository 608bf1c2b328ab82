// The preview server over the fake panel, through real HTTP on loopback.
#include "host/preview/preview_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "fake_panel.h"
#include "loopback_client.h"

namespace {

// Asks every 10 ms for up to five seconds, for results that the server's own threads bring about
// some time after a request. A condition that never holds costs the full five seconds and then
// fails in the caller's check.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more, so a condition that came true during the last sleep still counts.
    return done();
}

// Sends raw bytes as a client would, then reads what comes back until the
// server closes or `until` shows up or a second passes without news.
std::string Exchange(int fd, const std::string& bytes, const std::string& until = "") {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A server that refuses a request early may close while bytes are still being sent.
        // MSG_NOSIGNAL turns that into an error return instead of a SIGPIPE that would end the
        // test program, and the loop then stops and goes on to read the answer.
        const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<size_t>(count);
    }
    std::string reply;
    char buffer[4096];
    pollfd watched{fd, POLLIN, 0};
    // The second is counted anew for each wait, so a slow answer that keeps coming is read to its
    // end.
    while (poll(&watched, 1, 1000) > 0) {
        const ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
        if (count <= 0) break;
        reply.append(buffer, static_cast<size_t>(count));
        // Searches the whole reply, not just the new piece, so a marker split between two reads is
        // found.
        if (!until.empty() && reply.find(until) != std::string::npos) break;
    }
    return reply;
}

// Gives each test its own directory, module file, fake panel and running server, with a client
// that may make changes. The tests look at the results from both sides: over HTTP through client_,
// and directly in panel_.
class PreviewServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/preview_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        module_ = dir_ + "/TVK_fake.dial.gau";
        // The file has to exist before the panel is made, which reads its face colour from it.
        WriteModule("FAKE GAUGE 0.1 0.1 0.3");
        panel_.reset(new FakePanel(module_));
        ASSERT_TRUE(panel_->loaded()) << panel_->load_error();
        PreviewOptions options;
        // Port 0 lets the system pick a free one, so tests can run side by side; server_->port()
        // tells which it was.
        options.port = 0;
        // Short, so the reload test sees a replaced file soon.
        options.watch_interval_ms = 20;
        server_.reset(new PreviewServer(panel_.get(), options));
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        client_ = Keyed();
        // What the preview's own page sends with every change.
        client_->set_default_headers({{"X-Panelhost", "1"}, {"X-Panelhost-Token", server_->access_key()}});
    }
    void TearDown() override {
        // The server goes first: it holds a plain pointer to the panel, and it watches the module
        // file removed next.
        server_.reset();
        std::remove(module_.c_str());
        std::remove((module_ + ".new").c_str());
        // rmdir takes away empty directories only, so a test that makes further files here has to
        // remove them itself.
        rmdir(dir_.c_str());
    }
    // Replaces the module file whole, as a build does.
    void WriteModule(const std::string& text) {
        // The unnamed stream closes at the end of this statement, so the text is on file before
        // the rename. The rename then swaps the file in one step, and a reader finds either the
        // old text or the new, not a half-written one.
        std::ofstream(module_ + ".new") << text << "\n";
        ASSERT_EQ(std::rename((module_ + ".new").c_str(), module_.c_str()), 0);
    }
    // A failed request gives an empty text rather than a test failure, so StateHas is just false
    // and WaitFor can ask again.
    std::string State() {
        auto result = client_->Get("/api/state");
        return result && result->status == 200 ? result->body : "";
    }
    // Plain text search in the JSON, so the order of the fields matters. The values looked for end
    // in a comma, which keeps "value":5, from matching 50.
    bool StateHas(const std::string& text) { return State().find(text) != std::string::npos; }
    // A client that holds the preview's access key, and nothing else.
    std::unique_ptr<httplib::Client> Keyed() {
        // Leaving X-Panelhost out lets a test decide for itself what else a change carries.
        auto client = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        client->set_default_headers({{"X-Panelhost-Token", server_->access_key()}});
        return client;
    }
    std::string KeyHeader() { return "X-Panelhost-Token: " + server_->access_key() + "\r\n"; }
    // 0 means no frame could be had yet; tests first wait for a number above it.
    uint64_t FrameNumber() {
        auto result = client_->Get("/api/frame.png");
        return result && result->status == 200 ? std::stoull(result->get_header_value("X-Frame")) : 0;
    }

    std::string dir_, module_;
    std::unique_ptr<FakePanel> panel_;
    std::unique_ptr<PreviewServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

// One request with the status it must get and a piece of text its answer must hold.
struct BadRequest {
    const char* method;
    std::string path;
    std::string body;
    int status;
    const char* message;
};

TEST_F(PreviewServerTest, BadRequestsGetA4xxWithAMessageAndTheServerGoesOn) {
    // A value may come in the body or as ?value=, and both are tried. "nan" is text that strtod
    // would accept as a number, so it has to be turned down separately. The 70000 nines are
    // refused for their length before their value matters, with 413 instead of 400.
    const BadRequest cases[] = {
        {"PUT", "/api/variables/nosuch", "1", 404, "unknown variable 'nosuch'"},
        {"PUT", "/api/variables/0x999", "1", 404, "airspeed (0x3D)"},
        {"PUT", "/api/variables/airspeed", "fast", 400, "'fast' is not a number"},
        {"PUT", "/api/variables/airspeed", "", 400, "not a number"},
        {"PUT", "/api/variables/airspeed", "nan", 400, "not a number"},
        {"PUT", "/api/variables/airspeed?value=1x", "", 400, "'1x' is not a number"},
        {"PUT", "/api/variables/airspeed", std::string(70000, '9'), 413, "too large"},
        {"POST", "/api/scenario/play", "", 404, "no scenario is loaded"},
        {"POST", "/api/scenario/seek", "soon", 400, "'soon' is not a number"},
        {"PUT", "/api/scenario", "time,airspeed\n0,100\n", 400, "plays no scenarios"},
        {"POST", "/api/click", "", 400, "needs x and y"},
        {"POST", "/api/click?x=ten&y=1", "", 400, "'ten' is not a whole number"},
        {"POST", "/api/failures/99", "1", 404, "no failure key 99"},
        {"POST", "/api/failures/12", "maybe", 400, "not a switch value"},
        {"POST", "/api/failures/twelve", "1", 400, "failure key"},
        {"POST", "/api/modules/5/reload", "", 404, "no module 5"},
        {"PUT", "/api/host/colour", "red", 400, "colour=red: no host choice 'colour'; the choices are element-order"},
        {"PUT", "/api/host/window", "nowhere", 400, "window=nowhere: no such value; window is one of main, fallback"},
        {"POST", "/api/host/window", "", 400, "window is one of main, fallback, none"},
        {"PUT", "/api/host/update-rate?value=500", "", 400, "a number from 1 to 200"},
        {"POST", "/api/host/update-rate", "fast", 400, "update-rate=fast: give updates per second"},
        {"DELETE", "/api/host/window", "", 404, "no such path"},
        {"POST", "/api/compare?b=/tmp", "time,airspeed\n0,100\n", 404, "cannot compare"},
        {"GET", "/api/compare/sheet.png", "", 404, "no comparison sheet yet"},
        {"GET", "/api/sounds/999.wav", "", 404, "no sound buffer 999"},
        {"GET", "/api/nowhere", "", 404, "no such path: GET /api/nowhere"},
        {"GET", "/nowhere.html", "", 404, "no such page"},
        {"DELETE", "/api/state", "", 404, "no such path"},
    };
    for (const BadRequest& c : cases) {
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.body = c.body;
        // An accepted content type, so the refusals come from the path or the value and not from
        // the type.
        request.set_header("Content-Type", "text/plain");
        auto result = client_->send(request);
        // No result at all means the connection failed, and the remaining cases would tell
        // nothing.
        ASSERT_TRUE(result) << c.method << " " << c.path;
        EXPECT_EQ(result->status, c.status) << c.method << " " << c.path;
        EXPECT_NE(result->body.find(c.message), std::string::npos) << c.method << " " << c.path << ": " << result->body;
        // Errors are JSON on page paths too, not just under /api.
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8") << c.path;
    }
    // Looked at once after all cases: airspeed is still at its starting 0, so none of the refused
    // values was stored on the way.
    EXPECT_TRUE(StateHas("\"name\":\"airspeed\",\"unit\":\"kt\",\"value\":0,")) << "a bad request changed a value";
    EXPECT_EQ(panel_->Host(), HostChoices()) << "a bad request changed the host";
}

// The host's choices as the page shows them, and one changed: the panel
// runs on it, the answer and every page's event stream say so.
TEST_F(PreviewServerTest, AHostChoiceChangedReachesThePanelAndEveryPage) {
    auto listing = client_->Get("/api/host");
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->status, 200);
    EXPECT_NE(listing->body.find("\"description\":\"default host\",\"changed\":[]"), std::string::npos) << listing->body;
    EXPECT_NE(listing->body.find("{\"name\":\"window\",\"what\":\"the top-level window a lamp's FindWindowA can find\","
                                 "\"value\":\"main\",\"default\":\"main\",\"values\":[{\"value\":\"main\","),
              std::string::npos)
        << listing->body;
    EXPECT_NE(listing->body.find("\"range\":{\"min\":1,\"max\":200}"), std::string::npos);

    // Written by the listener's thread and read by the test's.
    std::atomic<bool> heard{false};
    std::thread listener([&] {
        auto events = Keyed();
        // Limits how long the listener sits in silence, so the join below can end even if no event
        // comes.
        events->set_read_timeout(5, 0);
        events->Get("/api/events", [&](const char* data, size_t length) {
            if (std::string(data, length).find("event: host") != std::string::npos) heard = true;
            // Returning false makes the client drop the stream, which would otherwise stay open.
            return !heard;
        });
    });
    // Gives the stream time to open, so the change below comes while it is listening.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The value goes in the address with PUT here and in the body with POST below; both forms must
    // work for a host choice.
    auto changed = client_->Put("/api/host/card-pivot?value=record", "", "text/plain");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200) << changed->body;
    EXPECT_NE(changed->body.find("\"changed\":[\"card-pivot=record\"]"), std::string::npos) << changed->body;
    auto rate = client_->Post("/api/host/update-rate", "12.5", "text/plain");
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->status, 200) << rate->body;
    EXPECT_EQ(panel_->Host().card_pivot, CardPivot::kRecord);
    // 12.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(panel_->Host().update_rate, 12.5);
    // Waits before joining, since the listener ends when it has heard the event or its read times
    // out.
    EXPECT_TRUE(WaitFor([&] { return heard.load(); })) << "no host event reached the event stream";
    listener.join();
    auto again = client_->Get("/api/host");
    ASSERT_TRUE(again);
    EXPECT_NE(again->body.find("\"description\":\"card-pivot=record, update-rate=12.5\""), std::string::npos)
        << again->body;
}

TEST_F(PreviewServerTest, RefusesOtherHostNames) {
    // Address, port and key are all right here and just the Host name differs, so the 403 can come
    // from nothing else.
    auto result = client_->Get("/api/state", {{"Host", "evil.example:" + std::to_string(server_->port())}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);
}

// Another account on this machine reaches the port too: without the key it
// gets a refusal that says how to get in, and nothing else: no file opened,
// no path told to exist or not, no module run, no change taken.
TEST_F(PreviewServerTest, WithoutTheAccessKeyNothingIsAnsweredButTheWayIn) {
    // A comparison program that leaves a mark when it runs.
    const std::string program = dir_ + "/compare.sh", mark = dir_ + "/compared";
    // As with the module file, the stream is closed by the end of the statement; a program still
    // open for writing could not be run.
    std::ofstream(program) << "#!/bin/sh\necho ran > '" << mark << "'\n";
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // A second server over the same panel, because the fixture's has no comparison program set.
    PreviewOptions options;
    options.port = 0;
    options.compare_program = program;
    options.compare_side_a = {module_};
    PreviewServer server(panel_.get(), options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string secret_file = dir_ + "/only-mine.csv";
    // Not a valid scenario: a server that opened it might complain about its contents, and the
    // word list below would catch that.
    std::ofstream(secret_file) << "time,airspeed\nnot a number,1\n";
    const std::string compare_module = "/api/compare?b=" + module_ + "&backend=native";
    const std::string port = std::to_string(server.port());
    // Each case sends what it lists and nothing more; `what` names it in a failure.
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        httplib::Headers headers;
    };
    // Several cases come close to the key: a wrong one of the right length, its first 63 of 64
    // characters, the right key under the cookie name for port 1, and the right key as a token on
    // a path other than the page's. Others carry X-Panelhost or a JSON type, which must not stand
    // in for the key.
    const Case cases[] = {
        {"the page", "GET", "/", {}},
        {"a script of the page", "GET", "/main.js", {}},
        {"the state", "GET", "/api/state", {}},
        {"a frame", "GET", "/api/frame.png", {}},
        {"a path that is not there", "GET", "/api/nowhere", {}},
        {"a native module to compare with", "POST", compare_module, {{"X-Panelhost", "1"}}},
        {"a path that may exist", "POST", "/api/compare?b=/nowhere/at/all", {{"X-Panelhost", "1"}}},
        {"a file only the owner reads", "POST", "/api/compare?b=" + secret_file, {{"X-Panelhost", "1"}}},
        {"a change", "PUT", "/api/variables/airspeed?value=622", {{"X-Panelhost", "1"}}},
        {"a reload", "POST", "/api/modules/0/reload", {{"Content-Type", "application/json"}}},
        {"a wrong key", "GET", "/api/state", {{"X-Panelhost-Token", std::string(64, '0')}}},
        {"the key cut short", "GET", "/api/state", {{"X-Panelhost-Token", server.access_key().substr(0, 63)}}},
        {"a stale cookie", "GET", "/api/state", {{"Cookie", "panelhost-preview-" + port + "=" + std::string(64, 'a')}}},
        {"the key in another preview's cookie", "GET", "/api/state",
         {{"Cookie", "panelhost-preview-1=" + server.access_key()}}},
        {"the key in the address of an API path", "GET", "/api/state?token=" + server.access_key(), {}},
        {"a wrong key in the printed address", "GET", "/?token=" + std::string(64, 'f'), {}},
    };
    // No default headers, so nothing is sent that a case doesn't name.
    httplib::Client stranger("127.0.0.1", server.port());
    for (const Case& c : cases) {
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.headers = c.headers;
        // A well-formed scenario, so the comparison requests lack nothing but the key.
        if (request.method != "GET") request.body = "time,airspeed\n0,100\n";
        auto result = stranger.send(request);
        ASSERT_TRUE(result) << c.what;
        // Paths that exist and paths that don't get the same 403, so the status gives no hint of
        // which is which.
        EXPECT_EQ(result->status, 403) << c.what;
        EXPECT_NE(result->body.find("printed on its terminal"), std::string::npos) << c.what << ": " << result->body;
        // Words that a later stage would use, such as a lookup, a file name, a parse error or a
        // variable's name. Finding one means the request got further than the key check.
        for (const char* told : {"no such", "nowhere", "only-mine", "line", "gau", "airspeed"})
            EXPECT_EQ(result->body.find(told), std::string::npos) << c.what << " told '" << told << "': " << result->body;
    }
    EXPECT_FALSE(std::ifstream(mark).good()) << "the comparison ran for a caller without the key";
    // Read through the fixture's server; both servers share panel_, so a change taken by the other
    // one would show here.
    EXPECT_TRUE(StateHas("\"name\":\"airspeed\",\"unit\":\"kt\",\"value\":0,"));

    // The same comparison with the key runs: the refusal above was the key's.
    httplib::Client owner("127.0.0.1", server.port());
    owner.set_default_headers({{"X-Panelhost-Token", server.access_key()}, {"X-Panelhost", "1"}});
    // Checks only that the program ran. The script writes its mark and makes no comparison, so the
    // status is shown on failure but not tested.
    auto ran = owner.Post(compare_module, "time,airspeed\n0,100\n", "text/plain");
    ASSERT_TRUE(ran);
    EXPECT_TRUE(std::ifstream(mark).good()) << ran->status << " " << ran->body;
    // TearDown knows just the module files, and these three would keep its rmdir from working.
    std::remove(mark.c_str());
    std::remove(program.c_str());
    std::remove(secret_file.c_str());
}

// The printed address hands the browser the key as a cookie only the
// preview's own requests carry, and leads on to the clean address.
TEST_F(PreviewServerTest, ThePrintedAddressSetsTheKeyCookieAndLeadsToTheCleanAddress) {
    // This client keeps no cookies and doesn't follow redirects by itself, so the 303 can be
    // looked at and the cookie is passed by hand below.
    httplib::Client browser("127.0.0.1", server_->port());
    const std::string key = server_->access_key();
    // 64 hex digits are 32 bytes.
    ASSERT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    auto opened = browser.Get("/?token=" + key);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 303);
    EXPECT_EQ(opened->get_header_value("Location"), "/");
    const std::string cookie = opened->get_header_value("Set-Cookie");
    // Browsers share cookies between all ports of a host, so the port is part of the name;
    // otherwise two previews on one machine would overwrite each other's key.
    const std::string name = "panelhost-preview-" + std::to_string(server_->port());
    // HttpOnly keeps the key from scripts and SameSite=Strict from requests that other sites
    // start. With no expiry given, the cookie lasts for the browser session.
    EXPECT_EQ(cookie, name + "=" + key + "; Path=/; HttpOnly; SameSite=Strict");
    // The address just opened still holds the key, and this header stops the browser from passing
    // it on in a Referer.
    EXPECT_EQ(opened->get_header_value("Referrer-Policy"), "no-referrer");

    // Another cookie stands in front, so the server has to find its own by name and not take the
    // first.
    auto page = browser.Get("/", {{"Cookie", "theme=dark; " + name + "=" + key}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<title>"), std::string::npos);
    // The cookie takes the place of the key header, but a change still needs X-Panelhost beside
    // it.
    auto change = browser.Put("/api/variables/airspeed?value=5", {{"Cookie", name + "=" + key}, {"X-Panelhost", "1"}},
                              "", "text/plain");
    ASSERT_TRUE(change);
    EXPECT_EQ(change->status, 200) << change->body;

    // A second preview makes a key of its own.
    PreviewOptions options;
    options.port = 0;
    PreviewServer second(panel_.get(), options);
    std::string error;
    ASSERT_TRUE(second.Start(&error)) << error;
    EXPECT_NE(second.access_key(), key);
}

// The headers one kind of request from elsewhere would carry, on top of the key.
struct CrossSiteCase {
    const char* what;
    httplib::Headers headers;
};

// What a page of another site can make a browser send: simple content types
// without our header, or anything with its own origin.
TEST_F(PreviewServerTest, ChangesFromOtherSitesAreRefusedAndChangeNothing) {
    // The Origin a browser names for the preview's own page: scheme, host and port must all match,
    // as the case from port 1 shows.
    const std::string own = "http://127.0.0.1:" + std::to_string(server_->port());
    const CrossSiteCase cases[] = {
        {"a form post", {{"Content-Type", "application/x-www-form-urlencoded"}}},
        {"a multipart form", {{"Content-Type", "multipart/form-data; boundary=x"}}},
        {"plain text from another site", {{"Content-Type", "text/plain"}, {"Origin", "http://evil.example"}}},
        {"JSON from another site", {{"Content-Type", "application/json"}, {"Origin", "http://evil.example"}}},
        {"our header from another port", {{"X-Panelhost", "1"}, {"Origin", "http://127.0.0.1:1"}}},
    };
    // With the key, as a browser holding the cookie sends it to every port
    // of this machine, even with another site's page.
    auto keyed = Keyed();
    httplib::Client& bare = *keyed;
    for (const CrossSiteCase& c : cases) {
        // One path for each kind of change: variable, failure key, reload, click and host choice.
        for (const char* path : {"/api/variables/airspeed?value=622", "/api/failures/12", "/api/modules/0/reload",
                                 "/api/click?x=260&y=270", "/api/host/window?value=none"}) {
            // The content type argument stays empty, so the one in c.headers counts where there is
            // one.
            auto result = bare.Post(path, c.headers, "1", "");
            ASSERT_TRUE(result) << c.what;
            EXPECT_EQ(result->status, 403) << c.what << " " << path;
            EXPECT_NE(result->body.find("\"error\""), std::string::npos) << result->body;
        }
    }
    // One check for each path above. The click at (260, 270) would have raised index_speed to 101,
    // and the reload would have raised the version to 2.
    EXPECT_TRUE(StateHas("\"name\":\"airspeed\",\"unit\":\"kt\",\"value\":0,"));
    EXPECT_TRUE(StateHas("\"name\":\"index_speed\",\"unit\":\"kt\",\"value\":100,"));
    EXPECT_TRUE(StateHas("\"version\":1,"));
    EXPECT_EQ(panel_->Host(), HostChoices());
    // Naming an Origin is no reason for refusal when it is the preview's own.
    auto own_page = bare.Put("/api/variables/airspeed?value=5", {{"X-Panelhost", "1"}, {"Origin", own}}, "", "");
    ASSERT_TRUE(own_page);
    EXPECT_EQ(own_page->status, 200) << own_page->body;
    // No X-Panelhost here: a JSON type is enough without an Origin, since a browser doesn't send
    // that type to another site without asking first.
    auto json = bare.Put("/api/variables/airspeed", "7", "application/json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200) << json->body;
}

// Bodies are taken as sent; a form body is the wrong type whatever its size
// (the HTTP library would take a large one apart and call it too large).
TEST_F(PreviewServerTest, FormBodiesAreRefusedAsTheWrongTypeWhateverTheirSize) {
    const std::string csv = "time,airspeed\n0,100\n";
    // The same valid text is sent long and short, so size is the one difference. The 9000 digits
    // take the first body past the 8192 bytes the HTTP library allows a url-encoded form.
    const struct {
        const char* type;
        std::string body;
    } cases[] = {
        {"application/x-www-form-urlencoded", csv + std::string(9000, '0')},
        {"application/x-www-form-urlencoded", csv},
        {"multipart/form-data; boundary=x", "--x\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--x--\r\n"},
    };
    for (const auto& c : cases) {
        for (const char* path : {"/api/scenario", "/api/variables/airspeed"}) {
            // client_ sends both the key and X-Panelhost, so the type alone is left to refuse:
            // 415, not 403 or 413.
            auto result = client_->Put(path, c.body, c.type);
            ASSERT_TRUE(result) << c.type;
            EXPECT_EQ(result->status, 415) << c.type << " " << path << " (" << c.body.size() << " bytes)";
            EXPECT_NE(result->body.find("Content-Type text/plain"), std::string::npos) << result->body;
        }
    }
    EXPECT_TRUE(StateHas("\"name\":\"airspeed\",\"unit\":\"kt\",\"value\":0,"));
}

// `--listen localhost` is loopback, as the name says.
TEST_F(PreviewServerTest, ListeningOnLocalhostMeansLoopback) {
    PreviewOptions options;
    options.port = 0;
    options.address = "localhost";
    PreviewServer server(panel_.get(), options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    // Connects by number, which works only if the name was taken as the IPv4 loopback address.
    httplib::Client client("127.0.0.1", server.port());
    client.set_default_headers({{"X-Panelhost-Token", server.access_key()}});
    // Both names must pass the check of the Host header, whichever one was given to listen on.
    for (const std::string host : {"localhost:", "127.0.0.1:"}) {
        auto result = client.Get("/api/state", {{"Host", host + std::to_string(server.port())}});
        ASSERT_TRUE(result) << host;
        EXPECT_EQ(result->status, 200) << host << result->body;
    }
}

// Bytes sent as they stand, with the first 12 characters expected back, such as "HTTP/1.1 413".
struct OversizedCase {
    const char* what;
    std::string bytes;
    const char* status_line;
};

// Refused from the head alone, before the rest is read; the server goes on.
TEST_F(PreviewServerTest, OversizedRequestsAreRefusedBeforeTheyAreRead) {
    // The blank line that would end the head is left out, so the answer has to come from the
    // number of headers while the head is still open.
    std::string many_headers = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 200; ++i) many_headers += "X-" + std::to_string(i) + ": 1\r\n";
    std::string chunked =
        "PUT /api/scenario HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Panelhost: 1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Hex 2710 is 10000, so 100 chunks make a million bytes. The closing chunk of size 0 doesn't
    // come; the 411 is due to the missing Content-Length.
    for (int i = 0; i < 100; ++i) chunked += "2710\r\n" + std::string(10000, 'a') + "\r\n";
    // None of these carries the key, yet the answers are about size and not 403, so size is
    // checked first. The 64 MiB request sends no body at all: its declared length is enough for a
    // 413. The last two send 1048576 bytes without ending the line they are in.
    const OversizedCase cases[] = {
        {"a chunked megabyte", chunked, "HTTP/1.1 411"},
        {"a declared 64 MiB", "PUT /api/scenario HTTP/1.1\r\nContent-Length: 67108864\r\n\r\n", "HTTP/1.1 413"},
        {"200 headers", many_headers, "HTTP/1.1 431"},
        {"one huge header", "GET / HTTP/1.1\r\nX-Big: " + std::string(1 << 20, 'b'), "HTTP/1.1 431"},
        {"a huge path", "GET /" + std::string(1 << 20, 'p'), "HTTP/1.1 414"},
    };
    for (const OversizedCase& c : cases) {
        const int fd = ConnectLoopback(server_->port());
        ASSERT_GE(fd, 0);
        // The error's closing brace ends the reading, so no second is spent waiting for more.
        const std::string reply = Exchange(fd, c.bytes, "}");
        close(fd);
        EXPECT_EQ(reply.substr(0, 12), c.status_line) << c.what << ": " << reply.substr(0, 200);
        EXPECT_NE(reply.find("{\"error\":"), std::string::npos) << c.what;
    }
    // An ordinary request after all of them still gets its answer.
    EXPECT_TRUE(StateHas("\"frame\""));
}

// Answers a client leaves untaken wait for it: read late, every pipelined
// answer arrives whole and in order, the last one closing the connection as
// asked.
TEST_F(PreviewServerTest, PipelinedAnswersReadLateArriveWholeAndInOrder) {
    // With little room on this side, unread answers soon fill the socket, and the server has to
    // hold back what is left.
    const int fd = ConnectLoopback(server_->port(), 4096);
    ASSERT_GE(fd, 0);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n" + KeyHeader();
    std::string requests;
    for (int i = 0; i < 3; ++i) requests += "GET /api/frame.png HTTP/1.1\r\n" + host + "\r\n";
    requests += "GET /api/sounds/7.wav HTTP/1.1\r\n" + host + "\r\n";
    // Just the last request asks to close. The server's close then ends the reading loop below at
    // once, instead of after three quiet seconds.
    requests += "GET /api/state HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
    // All five requests go out in one piece, before any answer is read.
    ASSERT_EQ(send(fd, requests.data(), requests.size(), MSG_NOSIGNAL), static_cast<ssize_t>(requests.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // nothing read meanwhile
    std::string reply;
    char buffer[65536];
    pollfd watched{fd, POLLIN, 0};
    while (poll(&watched, 1, 3000) > 0) {
        const ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
        if (count <= 0) break;
        reply.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    std::vector<std::string> types;
    size_t at = 0;
    // Walks the answers by their own lengths: a head up to the blank line, four bytes for that
    // line, then Content-Length bytes of body. A missing or doubled byte would put the next head
    // in the wrong place and fail its status check.
    while (at < reply.size()) {
        const size_t head_end = reply.find("\r\n\r\n", at);
        ASSERT_NE(head_end, std::string::npos) << "a cut answer after " << types.size();
        const std::string head = reply.substr(at, head_end - at);
        EXPECT_EQ(head.substr(0, 12), "HTTP/1.1 200") << head;
        const size_t length_at = head.find("Content-Length: ");
        ASSERT_NE(length_at, std::string::npos) << head;
        // 16 is the length of "Content-Length: ", and stoull stops at the line end. The 14 below
        // is the length of "Content-Type: ".
        const size_t length = std::stoull(head.substr(length_at + 16));
        const size_t type_at = head.find("Content-Type: ");
        types.push_back(head.substr(type_at + 14, head.find("\r\n", type_at) - type_at - 14));
        ASSERT_LE(head_end + 4 + length, reply.size()) << "answer " << types.size() << " arrived cut";
        at = head_end + 4 + length;
    }
    // The types differ by kind of request, so this list shows the order as well as the count.
    const std::vector<std::string> expected = {"image/png", "image/png", "image/png", "audio/wav",
                                               "application/json; charset=utf-8"};
    EXPECT_EQ(types, expected);
}

TEST_F(PreviewServerTest, ABusyPortIsAClearErrorWhoeverHoldsIt) {
    PreviewOptions options;
    // The port the fixture's server is already listening on.
    options.port = server_->port();
    PreviewServer second(panel_.get(), options);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("port " + std::to_string(server_->port()) + " is already in use"), std::string::npos)
        << error;

    // Another program's listener, with the same options as the HTTP library
    // would set.
    const int other = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // With SO_REUSEPORT on both sockets, Linux lets two listeners of one user share a port and
    // splits the connections between them. A server that relied on bind failing would then start
    // without an error, and this is the case tested here.
    setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so bind picks a free one.
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(other, 1), 0);
    socklen_t length = sizeof(address);
    // Tells the port that was picked, in network byte order, hence the ntohs below.
    getsockname(other, reinterpret_cast<sockaddr*>(&address), &length);
    options.port = ntohs(address.sin_port);
    PreviewServer third(panel_.get(), options);
    EXPECT_FALSE(third.Start(&error));
    EXPECT_NE(error.find("port " + std::to_string(options.port) + " is already in use"), std::string::npos)
        << error;
    close(other);
}

// A page that closes gives its stream slots back at once, so a new page is
// not refused meanwhile.
TEST_F(PreviewServerTest, StreamSlotsAreFreedWhenThePageCloses) {
    const std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) +
                                "\r\n" + KeyHeader() + "\r\n";
    std::vector<int> streams;
    // Eight streams are as many as the server keeps open at once; the ninth, below, gets a 503.
    for (int i = 0; i < 8; ++i) {
        streams.push_back(ConnectLoopback(server_->port()));
        // An event stream has no end of its own, so reading stops at the blank line after the head
        // and the socket stays open.
        EXPECT_EQ(Exchange(streams.back(), request, "\r\n\r\n").substr(0, 12), "HTTP/1.1 200") << i;
    }
    int refused = ConnectLoopback(server_->port());
    EXPECT_EQ(Exchange(refused, request, "}").substr(0, 12), "HTTP/1.1 503");
    close(refused);
    for (int fd : streams) close(fd);
    // The server needs a moment to notice the closed sockets.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Opening all eight again shows that each slot came back, not just one or two.
    for (int i = 0; i < 8; ++i) {
        const int fd = ConnectLoopback(server_->port());
        EXPECT_EQ(Exchange(fd, request, "\r\n\r\n").substr(0, 12), "HTTP/1.1 200") << i;
        streams[i] = fd;
    }
    for (int fd : streams) close(fd);
}

// The page, its style, and every ES module its script imports, each with
// the type a browser wants of it (a module with another type is not run).
TEST_F(PreviewServerTest, ServesThePageAndEachOfItsModulesFromTheProgram) {
    // The size check rules out an empty or stub answer under the right type.
    for (const auto& [path, type] : {std::pair<std::string, std::string>{"/", "text/html; charset=utf-8"},
                                     {"/preview.css", "text/css; charset=utf-8"}}) {
        auto result = client_->Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 200) << path;
        EXPECT_EQ(result->get_header_value("Content-Type"), type) << path;
        EXPECT_GT(result->body.size(), 500u) << path;
    }
    EXPECT_NE(client_->Get("/")->body.find("<script type=\"module\" src=\"/main.js\">"), std::string::npos);
    // `modules` holds the names still to fetch and `seen` all names met so far. A module imported
    // twice, or two that import each other, are therefore fetched once and the loop ends.
    std::vector<std::string> modules = {"main.js"};
    std::set<std::string> seen(modules.begin(), modules.end());
    while (!modules.empty()) {
        const std::string name = modules.back();
        modules.pop_back();
        auto result = client_->Get("/" + name);
        ASSERT_TRUE(result) << name;
        ASSERT_EQ(result->status, 200) << name << " is imported but not served";
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/javascript; charset=utf-8") << name;
        const std::string& text = result->body;
        // Finds imports by their quoted relative form: './view.js' gives view.js, the three
        // characters './ being skipped. The name is then asked for at the root, where main.js is
        // served too.
        for (size_t at = text.find("'./"); at != std::string::npos; at = text.find("'./", at + 1)) {
            const size_t end = text.find('\'', at + 1);
            const std::string imported = text.substr(at + 3, end - at - 3);
            // Other quoted relative paths in the script are passed over, and so is a bare ".js".
            if (imported.size() > 3 && imported.compare(imported.size() - 3, 3, ".js") == 0 &&
                seen.insert(imported).second)
                modules.push_back(imported);
        }
    }
    EXPECT_GE(seen.size(), 10u) << "the page's script is split into modules by job";
}

TEST_F(PreviewServerTest, AVariableSetByNameOrIdChangesStateAndFrame) {
    // The first frame is drawn after Start, so there may be none for a moment.
    ASSERT_TRUE(WaitFor([&] { return FrameNumber() > 0; }));
    const uint64_t before = FrameNumber();
    // Hex 3D is the id of airspeed, so the value has to show under that name.
    auto result = client_->Put("/api/variables/0x3D", "300", "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_TRUE(StateHas("\"name\":\"airspeed\",\"unit\":\"kt\",\"value\":300,"));
    // Here the name is used and the value comes in the address, with an empty body.
    result = client_->Put("/api/variables/flaps?value=9500", "", "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_TRUE(StateHas("\"name\":\"flaps\",\"unit\":\"flap units\",\"value\":9500,"));
    // The answer can come before the new picture is drawn, so this waits for a higher number
    // instead of reading it once.
    EXPECT_TRUE(WaitFor([&] { return FrameNumber() > before; }));
}

// A dragged slider sends a change a frame: the event streams hear of them
// at most every 100 ms, the last one always; each answer tells the order
// the host took the change in.
TEST_F(PreviewServerTest, QuickChangesReachTheEventStreamThinnedButEndingOnTheLast) {
    // The listener's thread adds to this while the test reads it, so both hold events_mutex.
    std::string events;
    std::mutex events_mutex;
    std::atomic<bool> done{false};
    std::thread listener([&] {
        auto keyed = Keyed();
        httplib::Client& stream = *keyed;
        stream.Get("/api/events", [&](const char* data, size_t length) {
            std::lock_guard<std::mutex> lock(events_mutex);
            events.append(data, length);
            // `done` is looked at just when data arrives, so ending the stream takes one more
            // event after it is set.
            return !done.load();
        });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stream is open
    uint64_t last_order = 0;
    for (int value = 1; value <= 20; ++value) {
        auto put = client_->Put("/api/variables/airspeed?value=" + std::to_string(value), "", "text/plain");
        ASSERT_TRUE(put && put->status == 200);
        const size_t at = put->body.find("\"order\":");
        ASSERT_NE(at, std::string::npos) << put->body;
        // 8 is the length of "order": with its quotes and colon.
        const uint64_t order = std::stoull(put->body.substr(at + 8));
        // Must grow with each change, so a page can tell an older answer from a newer one.
        EXPECT_GT(order, last_order) << put->body;
        last_order = order;
    }
    // Cuts out the newest variables event, from its name to the blank line that ends it. If the
    // end hasn't arrived, it gives what is there, and the wait below asks again.
    auto last_event = [&] {
        std::lock_guard<std::mutex> lock(events_mutex);
        const size_t at = events.rfind("event: variables");
        return at == std::string::npos ? std::string() : events.substr(at, events.find("\n\n", at) - at);
    };
    // The last value may be held back by the thinning, so it is waited for; if it were dropped,
    // pages would stay on an older one.
    EXPECT_TRUE(WaitFor([&] { return last_event().find("\"name\":\"airspeed\",\"unit\":\"kt\",\"value\":20,") !=
                                     std::string::npos; }))
        << last_event();
    // Set before the change below, so the event that change causes finds it true.
    done = true;
    client_->Put("/api/variables/airspeed?value=21", "", "text/plain");  // wakes the stream to end
    listener.join();
    // The listener has been joined, so the lock is no longer needed.
    size_t sent = 0;
    for (size_t at = events.find("event: variables"); at != std::string::npos;
         at = events.find("event: variables", at + 1))
        ++sent;
    // 21 changes were made, counting the one that woke the stream.
    EXPECT_LT(sent, 20u) << "every change went out on its own";
}

TEST_F(PreviewServerTest, AnUnchangedPanelMakesNoNewFrameAndRevalidatesAs304) {
    ASSERT_TRUE(WaitFor([&] { return FrameNumber() > 0; }));
    const uint64_t first = FrameNumber();
    // Ten rounds of the 20 ms module watch, in which an unchanged panel must not get a new frame
    // number.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto result = client_->Get("/api/frame.png");
    ASSERT_TRUE(result);
    EXPECT_EQ(std::stoull(result->get_header_value("X-Frame")), first);
    // A PNG file starts with the byte 0x89 and then these three letters.
    EXPECT_EQ(result->body.substr(1, 3), "PNG");
    // Sends back the ETag of the picture already held; as it is still current, a 304 without a
    // body saves sending it again.
    auto again = client_->Get("/api/frame.png", {{"If-None-Match", result->get_header_value("ETag")}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
}

// Reads `size` bytes, lowest first: 2C 01 gives 0x2C + 1 * 256 = 300. Going through uint8_t
// matters, since a plain char of 0x80 or more may be negative and would fill the upper bits. The
// caller sees to it that the bytes are there.
uint32_t Le(const std::string& bytes, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

// The frame stream opens with the whole picture; a change then comes as
// rectangles inside it, under the host's next frame number.
TEST_F(PreviewServerTest, TheFrameStreamSendsTheWholePictureThenWhatChanged) {
    ASSERT_TRUE(WaitFor([&] { return FrameNumber() > 0; }));
    std::string received;
    bool changed = false;
    auto keyed = Keyed();
    httplib::Client& stream = *keyed;
    stream.set_read_timeout(5, 0);
    uint32_t first_number = 0;
    size_t whole_size = 0;
    stream.Get("/api/frames", [&](const char* data, size_t length) {
        received.append(data, length);
        size_t at = 0;
        std::vector<std::string> messages;
        // Network pieces don't follow message borders, so bytes gather in `received` and are taken
        // out when whole: the first four bytes give the length of the rest. The size is compared
        // with `at` first, so a length is not read past the end.
        while (received.size() - at >= 4 && received.size() - at >= 4 + Le(received, at, 4)) {
            messages.push_back(received.substr(at, 4 + Le(received, at, 4)));
            at += messages.back().size();
        }
        // No whole message yet; true asks for more.
        if (messages.empty()) return true;
        const std::string& first = messages[0];
        if (!changed) {
            // The whole picture, then a change of the airspeed.
            const uint32_t width = Le(first, 8, 2), height = Le(first, 10, 2);
            // Fields of two bytes follow the number: the picture's width at 8 and height at 10,
            // then the rectangle's x at 12, y at 14, width at 16 and height at 18. For a whole
            // picture the rectangle starts at 0, 0 and has the picture's size.
            EXPECT_EQ(Le(first, 12, 2), 0u);
            EXPECT_EQ(Le(first, 14, 2), 0u);
            EXPECT_EQ(Le(first, 16, 2), width);
            EXPECT_EQ(Le(first, 18, 2), height);
            // A 480 by 306 picture would make 20 + 587520 bytes.
            EXPECT_EQ(first.size(), 20 + width * height * 4);
            first_number = Le(first, 4, 4);
            whole_size = first.size();
            // Drops the messages already cut out and keeps the start of a later one, if it has
            // begun to arrive.
            received.erase(0, at);
            changed = true;
            // Goes over client_'s own connection, as this one is busy with the stream. Sent from
            // here, the change is sure to come after the whole picture.
            auto put = client_->Put("/api/variables/airspeed?value=450", "", "text/plain");
            EXPECT_TRUE(put && put->status == 200);
            return true;
        }
        for (const std::string& message : messages) {
            EXPECT_GT(Le(message, 4, 4), first_number);
            // The rectangle must lie inside the picture: x plus width within its width, and below,
            // y plus height within its height.
            EXPECT_LE(Le(message, 12, 2) + Le(message, 16, 2), Le(message, 8, 2));
            EXPECT_LE(Le(message, 14, 2) + Le(message, 18, 2), Le(message, 10, 2));
            EXPECT_LT(message.size(), whole_size) << "only what changed is sent";
        }
        return false;  // enough seen
    });
    // The checks above run only when data comes, so without this a silent stream would pass.
    EXPECT_TRUE(changed);
    EXPECT_GT(first_number, 0u);
}

// index_speed is the value after the click, with the clicks of the rows before it counted in.
struct ClickCase {
    int x, y;
    bool hit;
    int index_speed;
};

TEST_F(PreviewServerTest, ClicksReachTheAreaUnderThePoint) {
    // From the starting 100 the rows give 101, 101, 100, 100 and 100, so their order matters. The
    // misses lie just outside the areas, to catch an edge that is off by a pixel.
    const ClickCase cases[] = {
        {260, 270, true, 101},  // right area raises
        {246, 270, false, 101}, // the column between the areas
        {245, 302, true, 100},  // last pixel of the left area lowers
        {277, 270, false, 100},
        {230, 246, false, 100},
    };
    for (const ClickCase& c : cases) {
        auto result = client_->Post(("/api/click?x=" + std::to_string(c.x) + "&y=" + std::to_string(c.y)).c_str(),
                                    "", "text/plain");
        ASSERT_TRUE(result);
        // A click that hits nothing is still a good request and is told apart by "hit" alone.
        EXPECT_EQ(result->status, 200);
        EXPECT_NE(result->body.find(c.hit ? "\"hit\":true" : "\"hit\":false"), std::string::npos) << c.x;
        EXPECT_TRUE(StateHas("\"name\":\"index_speed\",\"unit\":\"kt\",\"value\":" + std::to_string(c.index_speed) +
                             ","))
            << c.x << "," << c.y;
    }
}

TEST_F(PreviewServerTest, AChangedModuleFileReloadsAndABadOneKeepsTheLastGood) {
    ASSERT_TRUE(WaitFor([&] { return FrameNumber() > 0; }));
    WriteModule("not a module");
    // Waiting for the error makes sure the bad file was tried before the good one takes its place;
    // two quick replacements could be seen as one.
    ASSERT_TRUE(WaitFor([&] { return StateHas("not a gauge module"); })) << State();
    // The version counts modules taken into use, so a refused file leaves it at 1.
    EXPECT_TRUE(StateHas("\"version\":1,"));
    const uint64_t kept = FrameNumber();

    WriteModule("FAKE GAUGE 0.5 0.1 0.1");
    // Version and empty error are looked for together: the good file must both load and clear the
    // earlier message.
    ASSERT_TRUE(WaitFor([&] { return StateHas("\"version\":2,\"error\":\"\""); })) << State();
    // The new face colour has to reach the picture as well, not just the state.
    EXPECT_TRUE(WaitFor([&] { return FrameNumber() > kept; })) << "the new module was not drawn";
}

TEST_F(PreviewServerTest, SoundSamplesComeAsAWaveFile) {
    auto result = client_->Get("/api/sounds/7.wav");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    EXPECT_EQ(result->body.substr(0, 4), "RIFF");
    // Bytes 4 to 7, left out here, hold the RIFF size.
    EXPECT_EQ(result->body.substr(8, 8), "WAVEfmt ");
    // 44 bytes of header, 11025 of samples and one to make the data even, 11070 in all.
    EXPECT_EQ(result->body.size(), 44u + 11025u + 1u);  // odd data is padded
}

}  // namespace
