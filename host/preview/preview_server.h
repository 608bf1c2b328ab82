// The live preview: serves the page and its API on the loopback interface,
// runs the panel at a steady frame rate, sends the page a frame only when the
// picture changed, and reloads a module whose file changed on disk.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/preview/compare_runner.h"
#include "host/preview/event_hub.h"
#include "host/preview/frame_stream.h"
#include "host/preview/module_watcher.h"
#include "host/preview/preview_panel.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib
class PreviewHttp;
class PreviewConnections;

struct PreviewOptions {
    // Loopback unless the user widens it on purpose: anyone who can reach
    // the port can drive the panel.
    std::string address = "127.0.0.1";
    int port = 8098;                  // 0 picks a free port
    double frames_per_second = 60;    // panel updates per second, until a change of host sets its own
    int watch_interval_ms = 250;      // how often module files are checked
    size_t max_body_bytes = 65536;    // larger request bodies (a scenario CSV) are refused
    int max_event_streams = 8;        // pages connected at once (each has an event and a frame stream)
    size_t max_connections = 512;     // open at once; the longest idle one makes room for a new one
    int request_timeout_ms = 10000;   // for a whole request to arrive, and for an idle connection to stay
    int write_timeout_ms = 5000;      // for a client to take each part of an answer
    // What names this panel to `panelhost render`, for the page's command lines.
    std::vector<std::string> render_args;
    // The page's comparisons run `compare_program compare SIDE_A... B`:
    // the program is panelhost, the side names this panel to it. Without a
    // program the page cannot compare.
    std::string compare_program;
    std::vector<std::string> compare_side_a;
    std::vector<CompareSuggestion> compare_suggestions;
    int compare_timeout_ms = 120000;
};

class PreviewServer {
public:
    PreviewServer(PreviewPanel* panel, const PreviewOptions& options);
    ~PreviewServer();
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    // Binds the address and port asked for and starts serving and running
    // the panel.
    bool Start(std::string* error);
    int port() const { return port_; }
    // The secret every request must carry (see access_gate.h), made by Start.
    const std::string& access_key() const { return access_key_; }
    // Blocks until Stop is called (from another thread or a signal watcher).
    void Wait();
    void Stop();

private:
    struct ModuleStatus {
        int version = 1;              // how many times it was loaded
        std::string error;            // why the last reload was refused
    };

    // Set-up and routes (preview_server.cpp).
    void Routes();
    // The panel runner (preview_runner.cpp).
    void RunPanel();
    void RenderOnce(double seconds);
    // A change from a request: the panel thread draws it now rather than
    // at its next tick, so every change the page sends makes its own frame.
    void WakePanel();
    // Copies into `copy` what changed in frame_ since the picture it holds:
    // within `changed`, or all of it without.
    void UpdateCopy(PreviewFrame* copy, const FrameRect* changed);
    void CheckModules();
    void PublishVariables();
    // Whether the variables go out now (true) or with the panel thread's
    // next frame past the gap; with panel_mutex_ held.
    bool VariablesDueNow();
    void PublishPendingVariables();
    void PublishFailures();
    bool Reload(size_t index);
    void ReloadLayout();
    void PlayScenario(double seconds);
    // Views of the server's own state (preview_views.cpp).
    std::string StateJson();
    std::string ScenarioJson();  // with panel_mutex_ held

    // Handlers that read the panel (preview_read_handlers.cpp).
    void GetState(const httplib::Request& request, httplib::Response& response);
    void GetFrame(const httplib::Request& request, httplib::Response& response);
    void GetFrameStream(const httplib::Request& request, httplib::Response& response);
    void GetEvents(const httplib::Request& request, httplib::Response& response);
    void GetSound(const httplib::Request& request, httplib::Response& response);
    void GetElements(const httplib::Request& request, httplib::Response& response);
    // Handlers that change it (preview_control_handlers.cpp).
    void SetVariable(const httplib::Request& request, httplib::Response& response);
    void Click(const httplib::Request& request, httplib::Response& response);
    void SetFailure(const httplib::Request& request, httplib::Response& response);
    void ReloadModule(const httplib::Request& request, httplib::Response& response);
    void ShowElement(const httplib::Request& request, httplib::Response& response);
    void ScenarioCommand(const httplib::Request& request, httplib::Response& response);
    void LoadScenario(const httplib::Request& request, httplib::Response& response);
    // The host the panel runs on (preview_host_handlers.cpp).
    void GetHost(const httplib::Request& request, httplib::Response& response);
    void SetHostChoice(const httplib::Request& request, httplib::Response& response);
    // Comparing with a second version (preview_compare_handlers.cpp).
    void Compare(const httplib::Request& request, httplib::Response& response);
    void GetCompareSheet(const httplib::Request& request, httplib::Response& response);
    std::string CompareJson() const;

    PreviewPanel* panel_;
    PreviewOptions options_;
    std::unique_ptr<PreviewHttp> server_;
    std::unique_ptr<PreviewConnections> connections_;
    int port_ = 0;
    std::string access_key_;
    std::mutex wait_mutex_;
    std::condition_variable stopped_;
    std::thread panel_thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> event_streams_{0};
    std::atomic<int> frame_streams_{0};
    std::atomic<double> update_rate_{60};  // panel updates per second: the host's
    EventHub hub_;

    std::unique_ptr<CompareRunner> compare_;  // null when the page cannot compare
    std::mutex compare_mutex_;                // one comparison at a time
    std::mutex sheet_mutex_;
    std::string compare_sheet_;               // the newest sheet, guarded by sheet_mutex_
    uint64_t compare_runs_ = 0;               // guarded by sheet_mutex_

    // Everything below is guarded by panel_mutex_: the panel itself and what
    // the server knows about it.
    std::mutex panel_mutex_;
    ModuleWatcher watcher_;
    ModuleWatcher layout_watcher_;    // the layout file, when there is one
    std::vector<ModuleStatus> modules_;
    std::string render_error_;
    bool playing_ = false;            // the scenario player runs
    double scenario_time_ = 0;        // where the player stands, in seconds
    double speed_ = 1;                // scenario seconds a second of play
    bool loop_ = false;               // play from the start again at the end
    int scenario_ticks_ = 0;          // frames since the page last heard of it
    // Changes from the page reach every page's event stream at most every
    // kVariablesGap: a dragged slider sends one a frame, and its own page
    // shows what it sent anyway. The last change always goes out.
    std::chrono::steady_clock::time_point variables_sent_at_{};
    bool variables_pending_ = false;  // a change not yet sent on
    uint64_t variable_changes_ = 0;   // variable changes taken, in the order taken

    std::mutex wake_mutex_;
    std::condition_variable wake_;
    bool woken_ = false;              // guarded by wake_mutex_

    // Used by the panel thread alone.
    PreviewFrame frame_;
    std::vector<std::shared_ptr<PreviewFrame>> frame_pool_;  // copies of frame_ handed out
    std::map<const PreviewFrame*, uint64_t> pool_numbers_;   // the picture each copy holds
    std::shared_ptr<PreviewFrame> SpareFrame();
    std::map<uint32_t, int32_t> sound_volumes_;  // last volume the page heard, by buffer

    // The newest frame, swapped whole under frame_mutex_, and its PNG,
    // encoded only when a client asks for it.
    std::mutex frame_mutex_;
    std::shared_ptr<const PreviewFrame> latest_;
    uint64_t latest_number_ = 0;
    FrameChanges changes_;            // what the recent pictures changed
    std::shared_ptr<const std::string> png_;
    uint64_t png_number_ = 0;
};
