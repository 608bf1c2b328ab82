#include "host/preview/preview_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "host/preview/frame_stream.h"
#include "host/preview/json_writer.h"
#include "host/preview/page_assets.h"
#include "host/preview/png_encoder.h"
#include "host/preview/request_parsing.h"
#include "host/preview/variable_controls.h"
#include "host/preview/wave_file.h"
#include "encoding/hex_text.h"

namespace {

// With the charset named, the HTTP library leaves these small answers
// uncompressed: it would start a brotli encoder for each of them, which cost
// the host more than all else it does per answer.
const char kJson[] = "application/json; charset=utf-8";

void SendError(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content("{\"error\":" + JsonString(message) + "}", kJson);
}

const char* SoundKindName(PreviewSoundKind kind) {
    switch (kind) {
    case PreviewSoundKind::Started: return "started";
    case PreviewSoundKind::Volume: return "volume";
    case PreviewSoundKind::Ended: return "ended";
    }
    return "unknown";
}

std::string VariablesJson(const std::vector<PreviewVariable>& variables) {
    std::string json = "[";
    for (const PreviewVariable& variable : variables) {
        const VariableControl control = ControlForVariable(variable.id);
        if (json.size() > 1) json += ',';
        json += "{\"id\":" + std::to_string(variable.id) + ",\"hex\":" + JsonString(HexText(variable.id)) +
                ",\"name\":" + JsonString(variable.name) + ",\"unit\":" + JsonString(variable.unit) +
                ",\"value\":" + JsonNumber(variable.value) + ",\"control\":{\"min\":" + JsonNumber(control.min) +
                ",\"max\":" + JsonNumber(control.max) + ",\"step\":" + JsonNumber(control.step) +
                ",\"scale\":" + JsonNumber(control.scale) + ",\"unit\":" + JsonString(control.unit) +
                ",\"decimals\":" + std::to_string(control.decimals) + "}}";
    }
    return json + "]";
}

std::string AreaJson(const PreviewMouseArea& area) {
    return "{\"gauge\":" + JsonString(area.gauge) + ",\"x\":" + std::to_string(area.x) +
           ",\"y\":" + std::to_string(area.y) + ",\"w\":" + std::to_string(area.w) +
           ",\"h\":" + std::to_string(area.h) + ",\"cursor\":" + std::to_string(area.cursor) +
           ",\"help\":" + JsonString(HexText(area.help_id)) + ",\"event\":" + JsonString(HexText(area.event_id)) + "}";
}

std::string FailuresJson(const std::vector<PreviewFailure>& failures) {
    std::string json = "[";
    for (const PreviewFailure& failure : failures) {
        if (json.size() > 1) json += ',';
        json += "{\"key\":" + std::to_string(failure.key) + ",\"name\":" + JsonString(failure.name) +
                ",\"raised\":" + (failure.raised ? "true" : "false") + "}";
    }
    return json + "]";
}

}  // namespace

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

void PreviewServer::RunPanel() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        1.0 / options_.frames_per_second));
    const auto watch_period = std::chrono::milliseconds(options_.watch_interval_ms);
    auto last = Clock::now();
    auto next = last;
    auto next_watch = last + watch_period;
    while (!stopping_) {
        next += period;
        std::this_thread::sleep_until(next);
        const auto now = Clock::now();
        // After a stall (a slow reload), start afresh instead of racing to catch up.
        if (now - next > 4 * period) next = now;
        RenderOnce(std::chrono::duration<double>(now - last).count());
        last = now;
        if (now >= next_watch) {
            CheckModules();
            next_watch = now + watch_period;
        }
    }
}

// Moves the scenario on by a frame's time; the page hears where it stands
// about ten times a second, and the variables with it.
void PreviewServer::PlayScenario(double seconds) {
    std::string scenario;
    std::vector<PreviewVariable> variables;
    std::vector<PreviewFailure> failures;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        if (!playing_) return;
        const double duration = panel_->Scenario().duration;
        scenario_time_ = std::min(scenario_time_ + seconds, duration);
        std::string error;
        if (scenario_time_ >= duration || !panel_->ApplyScenario(scenario_time_, &error)) playing_ = false;
        if (playing_ && ++scenario_ticks_ < options_.frames_per_second / 10) return;
        scenario_ticks_ = 0;
        scenario = ScenarioJson();
        variables = panel_->Variables();
        failures = panel_->Failures();
    }
    hub_.Publish("scenario", scenario);
    hub_.Publish("variables", VariablesJson(variables));
    hub_.Publish("failures", FailuresJson(failures));
}

void PreviewServer::RenderOnce(double seconds) {
    PlayScenario(seconds);
    std::vector<PreviewSoundEvent> sounds;
    std::string error;
    bool changed = false;
    bool error_changed = false;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        changed = panel_->Render(seconds, &frame_, &error);
        sounds = panel_->TakeSoundEvents();
        if (error != render_error_) {
            render_error_ = error;
            error_changed = true;
        }
    }
    if (error_changed) hub_.Publish("render-error", "{\"error\":" + JsonString(error) + "}");
    if (changed) {
        // Streams and frame requests share this copy; frame_ is drawn on next.
        std::shared_ptr<PreviewFrame> frame = SpareFrame();
        frame->width = frame_.width;
        frame->height = frame_.height;
        frame->rgba.assign(frame_.rgba.begin(), frame_.rgba.end());
        uint64_t number;
        {
            std::lock_guard<std::mutex> lock(frame_mutex_);
            latest_ = frame;
            number = ++latest_number_;
        }
        hub_.PublishFrame(number);
    }
    for (const PreviewSoundEvent& sound : sounds) {
        // A lamp mutes its sound on every dark frame; the page needs to hear
        // of a volume only when it changes.
        if (sound.kind == PreviewSoundKind::Volume) {
            auto known = sound_volumes_.find(sound.buffer_id);
            if (known != sound_volumes_.end() && known->second == sound.volume) continue;
        }
        sound_volumes_[sound.buffer_id] = sound.volume;
        hub_.Publish("sound", std::string("{\"kind\":\"") + SoundKindName(sound.kind) +
                                  "\",\"buffer\":" + std::to_string(sound.buffer_id) +
                                  ",\"volume\":" + std::to_string(sound.volume) + "}");
    }
}

// A frame copy that no stream or request holds any more, else a new one:
// reusing their pixel buffers spares the host a large allocation, and the
// page faults of fresh memory, on every frame. The pool grows to the number
// of frames held at once (one a stream, the newest, one a request).
std::shared_ptr<PreviewFrame> PreviewServer::SpareFrame() {
    for (const std::shared_ptr<PreviewFrame>& frame : frame_pool_) {
        // Held by the pool alone, no other thread can pick it up again: they
        // reach frames only through latest_. The fence orders the last
        // holder's reads before the writes to come.
        if (frame.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return frame;
        }
    }
    frame_pool_.push_back(std::make_shared<PreviewFrame>());
    return frame_pool_.back();
}

void PreviewServer::CheckModules() {
    std::vector<size_t> changed;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        changed = watcher_.Poll();
    }
    for (size_t index : changed) Reload(index);
}

bool PreviewServer::Reload(size_t index) {
    std::string error;
    bool loaded;
    std::string json;
    std::vector<PreviewVariable> variables;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        loaded = panel_->ReloadModule(index, &error);
        ModuleStatus& status = modules_[index];
        if (loaded) {
            ++status.version;
            status.error.clear();
        } else {
            status.error = error;
        }
        const PreviewModule module = panel_->Modules()[index];
        json = "{\"index\":" + std::to_string(index) + ",\"gauge\":" + JsonString(module.gauge) +
               ",\"version\":" + std::to_string(status.version) + ",\"loaded\":" + (loaded ? "true" : "false") +
               ",\"error\":" + JsonString(status.error) + "}";
        variables = panel_->Variables();
    }
    hub_.Publish("module", json);
    hub_.Publish("variables", VariablesJson(variables));
    return loaded;
}

void PreviewServer::PublishVariables() {
    std::vector<PreviewVariable> variables;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        variables = panel_->Variables();
    }
    hub_.Publish("variables", VariablesJson(variables));
}

std::string PreviewServer::StateJson() {
    std::lock_guard<std::mutex> lock(panel_mutex_);
    std::string json = "{\"variables\":" + VariablesJson(panel_->Variables());
    json += ",\"areas\":[";
    bool first = true;
    for (const PreviewMouseArea& area : panel_->MouseAreas()) {
        if (!first) json += ',';
        first = false;
        json += AreaJson(area);
    }
    json += "],\"failures\":" + FailuresJson(panel_->Failures());
    json += ",\"modules\":[";
    const std::vector<PreviewModule> modules = panel_->Modules();
    for (size_t i = 0; i < modules.size(); ++i) {
        const ModuleStatus status = i < modules_.size() ? modules_[i] : ModuleStatus{};
        if (i) json += ',';
        json += "{\"index\":" + std::to_string(i) + ",\"gauge\":" + JsonString(modules[i].gauge) +
                ",\"path\":" + JsonString(modules[i].path) + ",\"x\":" + std::to_string(modules[i].x) +
                ",\"y\":" + std::to_string(modules[i].y) + ",\"version\":" + std::to_string(status.version) +
                ",\"error\":" + JsonString(status.error) + "}";
    }
    json += "],\"render_error\":" + JsonString(render_error_);
    json += ",\"scenario\":" + ScenarioJson();
    json += ",\"frame\":" + std::to_string(hub_.frame()) + "}";
    return json;
}

void PreviewServer::GetState(const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(StateJson(), kJson);
}

void PreviewServer::GetFrame(const httplib::Request& request, httplib::Response& response) {
    // With ?after=N the request waits for a newer frame: the page keeps one
    // such request open and so receives each frame in one round trip.
    if (request.has_param("after")) {
        int64_t after = 0;
        std::string error;
        if (!ParseInteger(request.get_param_value("after"), 0, INT64_MAX, &after, &error)) {
            SendError(response, 400, "frame number " + error);
            return;
        }
        if (hub_.WaitFrame(static_cast<uint64_t>(after), 20000) <= static_cast<uint64_t>(after)) {
            response.status = 204;  // nothing new yet; ask again
            return;
        }
    }
    std::shared_ptr<const PreviewFrame> frame;
    std::shared_ptr<const std::string> png;
    uint64_t number;
    {
        std::lock_guard<std::mutex> lock(frame_mutex_);
        frame = latest_;
        number = latest_number_;
        if (png_number_ == number) png = png_;
    }
    if (!frame) {
        SendError(response, 503, "no frame rendered yet; see render_error in /api/state");
        return;
    }
    if (!png) {
        auto encoded = std::make_shared<std::string>();
        std::string encode_error;
        if (!EncodePng(*frame, encoded.get(), &encode_error)) {
            SendError(response, 500, encode_error);
            return;
        }
        png = encoded;
        std::lock_guard<std::mutex> lock(frame_mutex_);
        if (number > png_number_) {
            png_ = png;
            png_number_ = number;
        }
    }
    const std::string tag = "\"f" + std::to_string(number) + "\"";
    response.set_header("ETag", tag);
    response.set_header("X-Frame", std::to_string(number));
    response.set_header("Cache-Control", "no-cache");
    if (request.get_header_value("If-None-Match") == tag) {
        response.status = 304;
        return;
    }
    response.set_content(*png, "image/png");
}

// One response for as long as the page stays: each new picture goes out as
// the rectangle that changed since the one this stream sent before. A stream
// that falls behind skips to the newest picture; frames never queue up.
void PreviewServer::GetFrameStream(const httplib::Request&, httplib::Response& response) {
    if (frame_streams_.fetch_add(1) >= options_.max_event_streams) {
        frame_streams_.fetch_sub(1);
        SendError(response, 503, "too many preview pages open; close one and reload");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    struct Cursor {
        uint64_t number = 0;                       // last frame sent
        std::shared_ptr<const PreviewFrame> sent;  // its pixels
        std::string message;                       // reused for every picture
        int idle_waits = 0;
    };
    auto cursor = std::make_shared<Cursor>();
    response.set_chunked_content_provider(
        "application/octet-stream",
        [this, cursor](size_t, httplib::DataSink& sink) {
            if (stopping_) {
                sink.done();
                return true;
            }
            hub_.WaitFrame(cursor->number, 1000);
            std::shared_ptr<const PreviewFrame> frame;
            uint64_t number;
            {
                std::lock_guard<std::mutex> lock(frame_mutex_);
                frame = latest_;
                number = latest_number_;
            }
            std::string& message = cursor->message;
            message.clear();
            if (frame && number != cursor->number) {
                const std::vector<FrameRect> rects =
                    cursor->sent ? ChangedRects(*cursor->sent, *frame)
                                 : std::vector<FrameRect>{{0, 0, frame->width, frame->height}};
                for (const FrameRect& rect : rects) AppendFrameMessage(number, *frame, rect, &message);
                // A picture like the last still tells the page its number.
                if (rects.empty()) AppendFrameMessage(number, *frame, FrameRect{}, &message);
                cursor->number = number;
                cursor->sent = frame;
            } else if (frame && ++cursor->idle_waits >= 10) {
                // Now and then an empty message lets a closed page be noticed.
                AppendFrameMessage(number, *frame, FrameRect{}, &message);
            }
            if (message.empty()) return true;
            cursor->idle_waits = 0;
            return sink.write(message.data(), message.size());
        },
        [this](bool) { frame_streams_.fetch_sub(1); });
}

void PreviewServer::GetEvents(const httplib::Request&, httplib::Response& response) {
    if (event_streams_.fetch_add(1) >= options_.max_event_streams) {
        event_streams_.fetch_sub(1);
        SendError(response, 503, "too many preview pages open; close one and reload");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    struct Cursor {
        uint64_t sequence;
        int idle_waits = 0;
    };
    auto cursor = std::make_shared<Cursor>(Cursor{hub_.sequence()});
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](size_t, httplib::DataSink& sink) {
            std::vector<HubEvent> events;
            if (!hub_.Wait(&cursor->sequence, 1000, &events)) {
                sink.done();
                return true;
            }
            std::string text;
            for (const HubEvent& event : events) text += "event: " + event.type + "\ndata: " + event.data + "\n\n";
            // A comment now and then lets a closed page be noticed.
            if (text.empty() && ++cursor->idle_waits >= 10) text = ": idle\n\n";
            if (text.empty()) return true;
            cursor->idle_waits = 0;
            return sink.write(text.data(), text.size());
        },
        [this](bool) { event_streams_.fetch_sub(1); });
}

void PreviewServer::GetSound(const httplib::Request& request, httplib::Response& response) {
    int64_t id = 0;
    std::string error;
    if (!ParseInteger(request.matches[1], 0, UINT32_MAX, &id, &error)) {
        SendError(response, 400, "sound buffer id " + error);
        return;
    }
    PreviewSound sound;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        if (!panel_->SoundSamples(static_cast<uint32_t>(id), &sound)) {
            SendError(response, 404, "no sound buffer " + std::to_string(id) + " is live");
            return;
        }
    }
    response.set_content(EncodeWave(sound), "audio/wav");
}

void PreviewServer::SetVariable(const httplib::Request& request, httplib::Response& response) {
    double value = 0;
    std::string error;
    const std::string key = request.matches[1];
    std::vector<PreviewVariable> variables;
    uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        variables = panel_->Variables();
        const PreviewVariable* variable = FindVariable(variables, key, &error);
        if (!variable) {
            SendError(response, 404, error);
            return;
        }
        id = variable->id;
        // The value comes as the body or as ?value=; the page uses the
        // latter, since a request in one packet is not held back by the
        // sender's Nagle delay while the server's acknowledgement waits.
        const std::string text = request.has_param("value") ? request.get_param_value("value") : request.body;
        if (!ParseNumber(text, &value, &error)) {
            SendError(response, 400, error + " (raw value of " + variable->name + ")");
            return;
        }
        if (!panel_->SetVariable(id, value, &error)) {
            SendError(response, 400, error);
            return;
        }
        variables = panel_->Variables();
    }
    hub_.Publish("variables", VariablesJson(variables));
    response.set_content("{\"id\":" + std::to_string(id) + ",\"value\":" + JsonNumber(value) + "}", kJson);
}

void PreviewServer::Click(const httplib::Request& request, httplib::Response& response) {
    int64_t x = 0, y = 0;
    std::string error;
    if (!request.has_param("x") || !request.has_param("y")) {
        SendError(response, 400, "a click needs x and y, e.g. /api/click?x=260&y=270");
        return;
    }
    if (!ParseInteger(request.get_param_value("x"), -100000, 100000, &x, &error) ||
        !ParseInteger(request.get_param_value("y"), -100000, 100000, &y, &error)) {
        SendError(response, 400, "click position " + error);
        return;
    }
    PreviewClick click;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        click = panel_->Click(static_cast<int>(x), static_cast<int>(y));
    }
    std::string json = "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                       ",\"hit\":" + (click.hit ? "true" : "false");
    if (click.hit) json += ",\"area\":" + AreaJson(click.area);
    json += ",\"effect\":" + JsonString(click.effect) + "}";
    hub_.Publish("click", json);
    PublishVariables();
    response.set_content(json, kJson);
}

void PreviewServer::SetFailure(const httplib::Request& request, httplib::Response& response) {
    int64_t key = 0;
    bool raised = false;
    std::string error;
    if (!ParseInteger(request.matches[1], 0, UINT32_MAX, &key, &error)) {
        SendError(response, 400, "failure key " + error);
        return;
    }
    if (!ParseSwitch(request.body, &raised, &error)) {
        SendError(response, 400, "failure state " + error);
        return;
    }
    std::vector<PreviewFailure> failures;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        if (!panel_->SetFailure(static_cast<uint32_t>(key), raised, &error)) {
            SendError(response, 404, error);
            return;
        }
        failures = panel_->Failures();
    }
    const std::string json = FailuresJson(failures);
    hub_.Publish("failures", json);
    response.set_content(json, kJson);
}

void PreviewServer::ReloadModule(const httplib::Request& request, httplib::Response& response) {
    int64_t index = 0;
    std::string error;
    size_t count;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        count = modules_.size();
    }
    if (count == 0 || !ParseInteger(request.matches[1], 0, static_cast<int64_t>(count) - 1, &index, &error)) {
        SendError(response, 404, "no module " + std::string(request.matches[1]) + "; the panel has " +
                                     std::to_string(count) + " modules, numbered from 0");
        return;
    }
    if (!Reload(static_cast<size_t>(index))) {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        SendError(response, 422, modules_[index].error);
        return;
    }
    response.set_content("{\"reloaded\":" + std::to_string(index) + "}", kJson);
}

std::string PreviewServer::ScenarioJson() {
    const PreviewScenario scenario = panel_->Scenario();
    return "{\"name\":" + JsonString(scenario.name) + ",\"duration\":" + JsonNumber(scenario.duration) +
           ",\"time\":" + JsonNumber(scenario_time_) + ",\"playing\":" + (playing_ ? "true" : "false") + "}";
}

void PreviewServer::ScenarioCommand(const httplib::Request& request, httplib::Response& response) {
    const std::string command = request.matches[1];
    double seek = 0;
    std::string error;
    const std::string text = request.has_param("value") ? request.get_param_value("value") : request.body;
    if (command == "seek" && !ParseNumber(text, &seek, &error)) {
        SendError(response, 400, "scenario time " + error + " (seconds from the start)");
        return;
    }
    std::string json;
    std::vector<PreviewVariable> variables;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        const double duration = panel_->Scenario().duration;
        if (duration <= 0) {
            SendError(response, 404, "no scenario is loaded; PUT a scenario CSV to /api/scenario");
            return;
        }
        if (command == "play") {
            if (scenario_time_ >= duration) scenario_time_ = 0;
            playing_ = true;
        } else if (command == "pause") {
            playing_ = false;
        } else {
            scenario_time_ = std::min(std::max(seek, 0.0), duration);
        }
        if (!panel_->ApplyScenario(scenario_time_, &error)) {
            playing_ = false;
            SendError(response, 400, error);
            return;
        }
        json = ScenarioJson();
        variables = panel_->Variables();
    }
    hub_.Publish("scenario", json);
    hub_.Publish("variables", VariablesJson(variables));
    PublishFailures();
    response.set_content(json, kJson);
}

void PreviewServer::LoadScenario(const httplib::Request& request, httplib::Response& response) {
    std::string error;
    std::string json;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        if (!panel_->LoadScenario(request.body, &error)) {
            SendError(response, 400, error);
            return;
        }
        playing_ = false;
        scenario_time_ = 0;
        json = ScenarioJson();
    }
    hub_.Publish("scenario", json);
    response.set_content(json, kJson);
}

void PreviewServer::PublishFailures() {
    std::vector<PreviewFailure> failures;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        failures = panel_->Failures();
    }
    hub_.Publish("failures", FailuresJson(failures));
}
