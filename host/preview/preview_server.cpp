// The preview server's set-up: options checked, the socket bound, requests
// from other host names and changes from other sites refused, and each path
// routed to its handler; the connections and the panel thread started and
// stopped.
#include "host/preview/preview_server.h"

#include <httplib.h>

#include <cctype>

#include "host/preview/access_gate.h"
#include "host/preview/access_key.h"
#include "host/preview/page_assets.h"
#include "host/preview/preview_connections.h"
#include "host/preview/preview_responses.h"
#include "host/preview/request_guard.h"

namespace {

// Requests that stay open while the page does: they are served by workers
// of their own, so they never hold up a short request. Only a holder of the
// access key gets one: any other request is refused at once, as a short one,
// so that requests without the key cannot take the streams' workers.
bool IsLongLived(const RequestHead& head, const std::string& key, int port) {
    const std::string path = head.target.substr(0, head.target.find('?'));
    const bool stream = path == "/api/events" || path == "/api/frames" ||
                        (path == "/api/frame.png" && head.target.find("after=") != std::string::npos);
    if (!stream) return false;
    AccessRequest access;
    access.method = head.method;
    access.path = path;
    access.cookie_header = head.cookie;
    access.header_key = head.access_key;
    return DecideAccess(access, key, port).verdict == AccessVerdict::Allowed;
}

bool IsLocalhost(const std::string& address) {
    std::string lowered = address;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered == "localhost";
}

// A refusal a browser may show as a page (the page's own paths), or the
// API's JSON error.
void SendRefusal(httplib::Response& response, const std::string& path, int status, const std::string& message) {
    if (path.rfind("/api/", 0) == 0) {
        SendError(response, status, message);
        return;
    }
    response.status = status;
    response.set_content("Panel preview: " + message + "\n", "text/plain; charset=utf-8");
}

}  // namespace

PreviewServer::PreviewServer(PreviewPanel* panel, const PreviewOptions& options)
    : panel_(panel), options_(options), server_(new PreviewHttp) {
    ConnectionLimits limits;
    limits.request.max_body_bytes = options_.max_body_bytes;
    limits.max_connections = options_.max_connections;
    limits.stream_workers = 2 * options_.max_event_streams + 4;
    limits.request_timeout_ms = options_.request_timeout_ms;
    limits.write_timeout_ms = options_.write_timeout_ms;
    // The key and the port are set by Start, before any request comes.
    connections_.reset(new PreviewConnections(server_.get(), limits, [this](const RequestHead& head) {
        return IsLongLived(head, access_key_, port_);
    }));
    if (!options_.compare_program.empty())
        compare_.reset(new CompareRunner(options_.compare_program, options_.compare_side_a));
}

PreviewServer::~PreviewServer() { Stop(); }

bool PreviewServer::Start(std::string* error) {
    if (options_.port < 0 || options_.port > 65535) {
        *error = "port " + std::to_string(options_.port) + " is out of range; use 1 to 65535, or 0 for any free port";
        return false;
    }
    if (options_.frames_per_second < 1 || options_.frames_per_second > 240) {
        *error = "frame rate must be from 1 to 240 frames a second";
        return false;
    }
    update_rate_ = options_.frames_per_second;
    access_key_ = MakeAccessKey(error);
    if (access_key_.empty()) return false;
    std::vector<std::string> paths;
    for (const PreviewModule& module : panel_->Modules()) paths.push_back(module.path);
    watcher_.Watch(paths);
    if (!panel_->LayoutFile().empty()) layout_watcher_.Watch({panel_->LayoutFile()});
    modules_.assign(paths.size(), ModuleStatus{});

    Routes();
    // "localhost" is loopback whatever the resolver says of it.
    const std::string address = IsLocalhost(options_.address) ? "127.0.0.1" : options_.address;
    if (!connections_->Listen(address, options_.port, error)) return false;
    port_ = connections_->port();
    RenderOnce(0);
    connections_->Start();
    panel_thread_ = std::thread([this] { RunPanel(); });
    return true;
}

void PreviewServer::Wait() {
    std::unique_lock<std::mutex> lock(wait_mutex_);
    stopped_.wait(lock, [this] { return stopping_.load(); });
}

void PreviewServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(wait_mutex_);
        if (stopping_.exchange(true)) return;
    }
    stopped_.notify_all();
    WakePanel();
    hub_.Close();
    connections_->Stop();
    if (panel_thread_.joinable()) panel_thread_.join();
}

void PreviewServer::Routes() {
    httplib::Server& server = *server_;
    // Bodies are read whole and within the limit before the library sees
    // the request; this is a second line.
    server.set_payload_max_length(options_.max_body_bytes);
    // A dragged slider sends a value on every animation frame; a connection
    // that closed after a few requests would add a new handshake each time.
    server.set_keep_alive_max_count(100000);

    // Checked before any handler runs and before the body is looked at.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        GuardedRequest guarded;
        guarded.method = request.method;
        guarded.host = request.get_header_value("Host");
        guarded.origin = request.get_header_value("Origin");
        guarded.content_type = request.get_header_value("Content-Type");
        guarded.custom_header = request.has_header(kPanelhostHeader);
        // The key first: without it nothing else is looked at.
        AccessRequest access;
        access.method = request.method;
        access.path = request.path;
        access.has_query_key = request.has_param(kAccessKeyParameter);
        access.query_key = request.get_param_value(kAccessKeyParameter);
        access.cookie_header = request.get_header_value("Cookie");
        access.header_key = request.get_header_value(kAccessKeyHeader);
        const AccessDecision decision = DecideAccess(access, access_key_, port_);
        if (decision.verdict == AccessVerdict::Refused) {
            SendRefusal(response, request.path, 403, decision.refusal);
            return httplib::Server::HandlerResponse::Handled;
        }
        std::string refused = RefuseRequest(guarded, options_.address, port_);
        if (!refused.empty()) {
            SendError(response, 403, refused);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (decision.verdict == AccessVerdict::OpenedWithKey) {
            // The key goes into the browser's cookie and out of the address
            // bar, its history and any Referer.
            response.status = 303;
            response.set_header("Location", "/");
            response.set_header("Set-Cookie", AccessCookie(access_key_, port_));
            response.set_header("Cache-Control", "no-store");
            response.set_header("Referrer-Policy", "no-referrer");
            return httplib::Server::HandlerResponse::Handled;
        }
        refused = RefuseFormBody(guarded);
        if (refused.empty()) return httplib::Server::HandlerResponse::Unhandled;
        SendError(response, 415, refused);
        return httplib::Server::HandlerResponse::Handled;
    });
    const size_t limit = options_.max_body_bytes;
    server.set_error_handler([limit](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty()) return;
        if (response.status == 404) {
            SendError(response, 404,
                      "no such path: " + request.method + " " + request.path +
                          "; the page is at / and the API under /api/");
        } else if (response.status == 413) {
            SendError(response, 413,
                      "request body too large; at most " + std::to_string(limit) + " bytes are accepted");
        } else {
            SendError(response, response.status, "bad request: " + request.method + " " + request.path);
        }
    });

    using Handler = void (PreviewServer::*)(const httplib::Request&, httplib::Response&);
    auto bind = [this](Handler handler) {
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            (this->*handler)(request, response);
        };
    };
    server.Get("/api/state", bind(&PreviewServer::GetState));
    server.Get("/api/frame.png", bind(&PreviewServer::GetFrame));
    server.Get("/api/events", bind(&PreviewServer::GetEvents));
    server.Get("/api/frames", bind(&PreviewServer::GetFrameStream));
    server.Get(R"(/api/sounds/([^/]+)\.wav)", bind(&PreviewServer::GetSound));
    server.Get("/api/elements", bind(&PreviewServer::GetElements));
    server.Post(R"(/api/elements/([^/]+)/([^/]+))", bind(&PreviewServer::ShowElement));
    server.Put(R"(/api/variables/([^/]+))", bind(&PreviewServer::SetVariable));
    server.Post(R"(/api/variables/([^/]+))", bind(&PreviewServer::SetVariable));
    server.Post("/api/click", bind(&PreviewServer::Click));
    server.Post(R"(/api/failures/([^/]+))", bind(&PreviewServer::SetFailure));
    server.Get("/api/host", bind(&PreviewServer::GetHost));
    server.Put(R"(/api/host/([^/]+))", bind(&PreviewServer::SetHostChoice));
    server.Post(R"(/api/host/([^/]+))", bind(&PreviewServer::SetHostChoice));
    server.Post(R"(/api/modules/([^/]+)/reload)", bind(&PreviewServer::ReloadModule));
    server.Post(R"(/api/scenario/(play|pause|seek|speed|loop))", bind(&PreviewServer::ScenarioCommand));
    server.Put("/api/scenario", bind(&PreviewServer::LoadScenario));
    server.Post("/api/compare", bind(&PreviewServer::Compare));
    server.Get("/api/compare/sheet.png", bind(&PreviewServer::GetCompareSheet));
    server.Get(R"(/[^/]*)", [](const httplib::Request& request, httplib::Response& response) {
        const PageAsset* asset = FindPageAsset(request.path);
        if (!asset) {
            SendError(response, 404, "no such page: " + request.path + "; the preview is at /");
            return;
        }
        response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->content_type);
    });
}
