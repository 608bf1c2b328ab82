// The preview server's set-up: options checked, the loopback socket bound,
// the HTTP library tuned, requests from other host names refused, and each
// path routed to its handler; the two threads started and stopped.
#include "host/preview/preview_server.h"

#include <httplib.h>

#include "host/preview/page_assets.h"
#include "host/preview/preview_responses.h"

PreviewServer::PreviewServer(PreviewPanel* panel, const PreviewOptions& options)
    : panel_(panel), options_(options), server_(new httplib::Server) {}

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
    std::vector<std::string> paths;
    for (const PreviewModule& module : panel_->Modules()) paths.push_back(module.path);
    watcher_.Watch(paths);
    modules_.assign(paths.size(), ModuleStatus{});

    Routes();
    // Only this machine may reach the panel.
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else if (server_->bind_to_port("127.0.0.1", options_.port)) {
        port_ = options_.port;
    }
    if (port_ <= 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port) +
                 " (is another preview running?); choose another port with --port";
        return false;
    }
    RenderOnce(0);
    http_thread_ = std::thread([this] { server_->listen_after_bind(); });
    panel_thread_ = std::thread([this] { RunPanel(); });
    return true;
}

void PreviewServer::Wait() {
    if (http_thread_.joinable()) http_thread_.join();
}

void PreviewServer::Stop() {
    if (stopping_.exchange(true)) return;
    hub_.Close();
    server_->stop();
    if (http_thread_.joinable()) http_thread_.join();
    if (panel_thread_.joinable()) panel_thread_.join();
}

void PreviewServer::Routes() {
    httplib::Server& server = *server_;
    // Event and frame streams hold a worker each; keep enough for them and
    // the page's fetches.
    const int workers = 2 * options_.max_event_streams + 8;
    server.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
    server.set_payload_max_length(options_.max_body_bytes);
    server.set_keep_alive_timeout(2);
    // A dragged slider sends a value on every animation frame; a connection
    // that closed after a few requests would add a new handshake each time.
    server.set_keep_alive_max_count(1000);
    // Small replies go out at once; Nagle's delay would cap the frame rate.
    server.set_tcp_nodelay(true);

    // Refuses requests for other host names, so a web page elsewhere cannot
    // drive the panel through a name that resolves to this machine.
    const int* port = &port_;
    server.set_pre_routing_handler([port](const httplib::Request& request, httplib::Response& response) {
        const std::string host = request.get_header_value("Host");
        const std::string suffix = ":" + std::to_string(*port);
        if (host == "127.0.0.1" + suffix || host == "localhost" + suffix || host == "[::1]" + suffix) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        SendError(response, 403, "the preview answers only to 127.0.0.1:" + std::to_string(*port));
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
    server.Put(R"(/api/variables/([^/]+))", bind(&PreviewServer::SetVariable));
    server.Post(R"(/api/variables/([^/]+))", bind(&PreviewServer::SetVariable));
    server.Post("/api/click", bind(&PreviewServer::Click));
    server.Post(R"(/api/failures/([^/]+))", bind(&PreviewServer::SetFailure));
    server.Post(R"(/api/modules/([^/]+)/reload)", bind(&PreviewServer::ReloadModule));
    server.Post(R"(/api/scenario/(play|pause|seek))", bind(&PreviewServer::ScenarioCommand));
    server.Put("/api/scenario", bind(&PreviewServer::LoadScenario));
    server.Get(R"(/[^/]*)", [](const httplib::Request& request, httplib::Response& response) {
        const PageAsset* asset = FindPageAsset(request.path);
        if (!asset) {
            SendError(response, 404, "no such page: " + request.path + "; the preview is at /");
            return;
        }
        response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->content_type);
    });
}
