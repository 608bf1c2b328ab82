// The checks every request passes before the preview looks at it: its head
// within the limits, the preview's access key, its host one of this
// machine's names, and a change only from the preview's own page.
#include <gtest/gtest.h>

#include <string>

#include "host/preview/access_gate.h"
#include "host/preview/access_key.h"
#include "host/preview/request_guard.h"
#include "host/preview/request_head.h"

namespace {

// The request's values come in the order method, Host, Origin, Content-Type, and whether the
// page's own X-Panelhost header was sent. The initializers are positional, so reordering the
// fields of GuardedRequest would shift their meaning in the rows below.
struct GuardCase {
    const char* what;
    GuardedRequest request;
    int port;
    const char* refusal;  // empty when allowed, else a part of the reason
};

TEST(RequestGuard, AllowsOwnPageAndRefusesOtherSitesAndHosts) {
    const GuardCase cases[] = {
        {"a read from anywhere local", {"GET", "127.0.0.1:8098", "", "", false}, 8098, ""},
        {"a read by localhost", {"GET", "LocalHost:8098", "", "", false}, 8098, ""},
        {"another host name", {"GET", "evil.example:8098", "", "", false}, 8098, "answers only to 127.0.0.1:8098"},
        {"no Host at all", {"GET", "", "", "", false}, 8098, "answers only to"},
        {"the default port left out", {"GET", "127.0.0.1", "", "", false}, 80, ""},
        {"a port left out that is not the default", {"GET", "127.0.0.1", "", "", false}, 8098, "answers only to"},
        {"the page's change", {"PUT", "127.0.0.1:8098", "http://127.0.0.1:8098", "text/plain", true}, 8098, ""},
        {"a JSON change by a tool", {"POST", "127.0.0.1:8098", "", "application/json; charset=utf-8", false}, 8098,
         ""},
        {"the page's change on port 80", {"POST", "localhost", "http://localhost", "", true}, 80, ""},
        {"a form post", {"POST", "127.0.0.1:8098", "", "application/x-www-form-urlencoded", false}, 8098,
         "needs Content-Type: application/json"},
        {"a plain text change", {"PUT", "127.0.0.1:8098", "", "text/plain", false}, 8098, "X-Panelhost"},
        {"JSON from another site", {"POST", "127.0.0.1:8098", "http://evil.example", "application/json", false},
         8098, "not from http://evil.example"},
        {"our header from another port", {"POST", "127.0.0.1:8098", "http://127.0.0.1:9000", "", true}, 8098,
         "own page"},
        {"a sandboxed page", {"POST", "127.0.0.1:8098", "null", "application/json", false}, 8098, "own page"},
        {"a look-alike type", {"POST", "127.0.0.1:8098", "", "application/jsonx", false}, 8098, "needs"},
    };
    for (const GuardCase& c : cases) {
        const std::string refused = RefuseRequest(c.request, "127.0.0.1", c.port);
        // An allowed row needs its own branch: find("") succeeds in any string, so a search for
        // the empty part would pass even when the request was refused.
        if (*c.refusal == '\0') {
            EXPECT_EQ(refused, "") << c.what;
        } else {
            EXPECT_NE(refused.find(c.refusal), std::string::npos) << c.what << ": " << refused;
        }
    }
}

// Widened with --listen: the address listened on is a name of ours too, and
// on every address (0.0.0.0) any IP address is, but still no other name.
TEST(RequestGuard, AWidenedPreviewAnswersToItsAddressesButNoOtherName) {
    struct Case {
        const char* address;
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"192.168.1.5", "192.168.1.5:8098", true},
        {"192.168.1.5", "192.168.1.6:8098", false},
        {"192.168.1.5", "127.0.0.1:8098", true},
        {"0.0.0.0", "10.0.0.7:8098", true},
        {"0.0.0.0", "[fe80::1]:8098", true},
        {"0.0.0.0", "rebound.example:8098", false},
        {"0.0.0.0", "10.0.0.7:9000", false},
        {"::", "[::1]:8098", true},
    };
    for (const Case& c : cases) {
        // A plain read without Origin or type leaves the Host as the one thing that can decide the
        // row.
        const GuardedRequest request{"GET", c.host, "", "", false};
        EXPECT_EQ(RefuseRequest(request, c.address, 8098).empty(), c.allowed) << c.address << " " << c.host;
    }
}

TEST(AccessKey, IsTwoHundredFiftySixFreshBitsComparedWhole) {
    std::string error;
    const std::string key = MakeAccessKey(&error);
    // Each hex digit carries 4 bits, so 64 digits make 256. The test must stop here on a wrong
    // size, since back() below is undefined on an empty string.
    ASSERT_EQ(key.size(), 64u) << error;
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    EXPECT_NE(MakeAccessKey(&error), key);
    std::string last_differs = key;
    // Swapping the last digit for '1' if it was '0', and for '0' otherwise, guarantees a
    // difference whatever key was drawn. The first 63 characters still agree, which catches a
    // comparison that ends early.
    last_differs.back() = key.back() == '0' ? '1' : '0';
    EXPECT_TRUE(SameAccessKey(key, key));
    for (const std::string& offered : {std::string(), key.substr(0, 63), key + "0", last_differs, std::string(64, '0')})
        EXPECT_FALSE(SameAccessKey(offered, key)) << offered;
    EXPECT_FALSE(SameAccessKey("", "")) << "no key at all lets no one in";
}

TEST(AccessKey, TheCookieIsFoundByItsWholeName) {
    // Browsers do not keep cookies apart by port, so the port is part of the name and previews on
    // 8098 and 8099 do not overwrite each other's key.
    const std::string name = AccessCookieName(8098);
    // The name must match from its first character to the equals sign: an extra "x" before it or
    // "0" after it makes another cookie. Spaces around the pair are dropped. A missing cookie and
    // a name without an equals sign both give the empty string.
    const struct {
        std::string header;
        std::string value;
    } cases[] = {
        {name + "=abc", "abc"},
        {"theme=dark; " + name + "=abc; other=1", "abc"},
        {"theme=dark;" + name + "=abc ", "abc"},
        {"x" + name + "=abc", ""},
        {name + "0=abc", ""},
        {AccessCookieName(8099) + "=abc", ""},
        {name, ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CookieValue(c.header, name), c.value) << c.header;
}

TEST(AccessGate, OnlyTheKeyLetsInAndOnlyThePrintedAddressSetsIt) {
    const std::string key(64, 'k');
    const std::string cookie = AccessCookieName(8098) + "=" + key;
    struct Case {
        const char* what;
        // In order: method, path, whether the address carries a key, that key, the Cookie header,
        // and the key sent in the X-Panelhost-Token header.
        AccessRequest request;
        AccessVerdict verdict;
        const char* refusal;  // a part of it
    };
    // A key in the address counts just for a GET of "/"; on another path or method it is refused
    // as if no key had come. The header is judged before the cookie, so a wrong header is refused
    // even beside a good cookie. A stale cookie for this port gets its own message, while a cookie
    // for port 9000 is treated as absent.
    const Case cases[] = {
        {"nothing", {"GET", "/", false, "", "", ""}, AccessVerdict::Refused, "printed on its terminal"},
        {"the printed address", {"GET", "/", true, key, "", ""}, AccessVerdict::OpenedWithKey, ""},
        {"it again with the cookie", {"GET", "/", true, key, cookie, ""}, AccessVerdict::OpenedWithKey, ""},
        {"another key in the address", {"GET", "/", true, std::string(64, 'x'), "", ""}, AccessVerdict::Refused,
         "not this preview's"},
        {"the key in the address of another path", {"GET", "/api/state", true, key, "", ""}, AccessVerdict::Refused,
         "printed on its terminal"},
        {"the key in the address of a change", {"POST", "/", true, key, "", ""}, AccessVerdict::Refused, "printed"},
        {"the cookie", {"PUT", "/api/variables/1", false, "", cookie, ""}, AccessVerdict::Allowed, ""},
        {"a stale cookie", {"GET", "/", false, "", AccessCookieName(8098) + "=old", ""}, AccessVerdict::Refused,
         "an earlier preview"},
        {"another port's cookie", {"GET", "/", false, "", AccessCookieName(9000) + "=" + key, ""},
         AccessVerdict::Refused, "printed"},
        {"the header", {"POST", "/api/click", false, "", "", key}, AccessVerdict::Allowed, ""},
        {"a wrong header beside the cookie", {"GET", "/", false, "", cookie, "wrong"}, AccessVerdict::Refused,
         "X-Panelhost-Token"},
    };
    for (const Case& c : cases) {
        const AccessDecision decision = DecideAccess(c.request, key, 8098);
        EXPECT_EQ(decision.verdict, c.verdict) << c.what;
        // An empty part is found in any text, so rows that are let in are decided by the verdict
        // above.
        EXPECT_NE(decision.refusal.find(c.refusal), std::string::npos) << c.what << ": " << decision.refusal;
    }
    // The whole string is compared, so the order of the attributes matters too. HttpOnly hides the
    // key from page scripts, and SameSite=Strict keeps browsers from sending it with requests that
    // other sites start.
    EXPECT_EQ(AccessCookie(key, 8098), cookie + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST(RequestGuard, FormBodiesAreTheWrongType) {
    const struct {
        const char* type;
        bool refused;
    } cases[] = {
        {"application/x-www-form-urlencoded", true},
        {"Application/X-WWW-Form-Urlencoded; charset=utf-8", true},
        {" multipart/form-data; boundary=x", true},
        {"text/plain;charset=UTF-8", false},
        {"text/csv", false},
        {"application/json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The page's own header is set here, yet form types are still refused: this check looks at
        // the type by itself, ignoring letter case, leading space and parameters after the
        // semicolon. A missing type passes.
        const GuardedRequest request{"PUT", "127.0.0.1:8098", "", c.type, true};
        EXPECT_EQ(!RefuseFormBody(request).empty(), c.refused) << c.type;
    }
}

struct HeadCase {
    const char* what;
    std::string bytes;
    HeadScan scan;
    int status;  // when refused
};

TEST(RequestHead, LimitsHoldBeforeTheWholeHeadArrives) {
    // Small limits let short strings cross one limit at a time.
    RequestLimits limits;
    limits.max_line_bytes = 100;
    limits.max_header_lines = 4;
    limits.max_head_bytes = 300;
    limits.max_body_bytes = 1000;
    // This holds the request line and one header line but not the blank line that ends a head, so
    // cases can add lines to it.
    const std::string get = "GET / HTTP/1.1\r\nHost: a\r\n";
    // The row for headers too large in all adds up to 25 + 93 + 2 + 93 + 2 + 93 = 308 bytes, over
    // 300, while its longest line is 93 bytes and it has four header lines, so no other limit is
    // crossed. The row with too many lines has Host plus four, five against a limit of four. A
    // body is judged by its declared length: 1000 passes as Complete though no body byte has
    // arrived.
    const HeadCase cases[] = {
        {"a whole GET", get + "\r\n", HeadScan::Complete, 0},
        {"a head still coming", get, HeadScan::Incomplete, 0},
        {"a request line still coming but too long", "GET /" + std::string(120, 'a'), HeadScan::Refused, 414},
        {"too many header lines so far", get + "a: 1\r\nb: 2\r\nc: 3\r\nd: 4\r\n", HeadScan::Refused, 431},
        {"headers too large in all so far", get + "a: " + std::string(90, 'x') + "\r\nb: " +
                                                std::string(90, 'x') + "\r\nc: " + std::string(90, 'x'),
         HeadScan::Refused, 431},
        {"a body over the limit", "PUT / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", HeadScan::Refused, 413},
        {"a body at the limit", "PUT / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", HeadScan::Complete, 0},
        {"a chunked body", "PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", HeadScan::Refused, 411},
        {"a compressed body", "PUT / HTTP/1.1\r\nContent-Encoding: gzip\r\n\r\n", HeadScan::Refused, 415},
        {"a length that is no number", "PUT / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", HeadScan::Refused, 400},
        {"two lengths", "PUT / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", HeadScan::Refused,
         400},
        {"a header without a colon", "GET / HTTP/1.1\r\nnonsense\r\n\r\n", HeadScan::Refused, 400},
        {"no protocol", "GET /\r\n\r\n", HeadScan::Refused, 400},
    };
    for (const HeadCase& c : cases) {
        // Fresh outputs for each row keep a status or reason left by an earlier refusal from
        // satisfying a later one.
        RequestHead head;
        int status = 0;
        std::string reason;
        EXPECT_EQ(ScanRequestHead(c.bytes, limits, &head, &status, &reason), c.scan) << c.what;
        if (c.scan == HeadScan::Refused) {
            EXPECT_EQ(status, c.status) << c.what;
            EXPECT_FALSE(reason.empty()) << c.what;
        }
    }
}

TEST(RequestHead, AWholeHeadTellsWhereTheBodyEndsWhetherToCloseAndTheKey) {
    RequestHead head;
    int status = 0;
    std::string reason;
    // The token header is in lower case with spaces around its value, so the key check below also
    // covers name matching and trimming.
    const std::string bytes =
        "PUT /api/scenario HTTP/1.0\r\nContent-Length: 5\r\nExpect: 100-continue\r\nCookie: a=1; b=2\r\n"
        "x-panelhost-token:  abc \r\n\r\nhello";
    // The fields below are worth reading only after a complete scan, so the test stops on any
    // other result.
    ASSERT_EQ(ScanRequestHead(bytes, RequestLimits{}, &head, &status, &reason), HeadScan::Complete);
    EXPECT_EQ(head.method, "PUT");
    EXPECT_EQ(head.target, "/api/scenario");
    // The head's size includes the blank line, and the body's 5 bytes come from Content-Length, so
    // the sum is where this request ends in the buffer.
    EXPECT_EQ(head.head_bytes + head.body_bytes, bytes.size());
    EXPECT_TRUE(head.close) << "HTTP/1.0 closes unless asked to keep alive";
    ASSERT_TRUE(head.expects_continue);
    // The offset and length cover the line with its CRLF, so removing that range leaves the
    // remaining header lines well formed.
    EXPECT_EQ(bytes.substr(head.expect_line_at, head.expect_line_bytes), "Expect: 100-continue\r\n");
    // What tells, before dispatch, whether the sender holds the access key.
    EXPECT_EQ(head.cookie, "a=1; b=2");
    EXPECT_EQ(head.access_key, "abc");
}

}  // namespace
