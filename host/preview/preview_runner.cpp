// The panel runner: the panel thread's loop that plays the scenario, renders
// frames, passes sound events on and reloads modules whose files changed.
#include "host/preview/preview_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "host/preview/json_writer.h"
#include "host/preview/preview_views.h"

void PreviewServer::RunPanel() {
    using Clock = std::chrono::steady_clock;
    // The panel updates at its host's rate, which a change of host may move.
    const auto period_now = [this] {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / update_rate_));
    };
    const auto watch_period = std::chrono::milliseconds(options_.watch_interval_ms);
    auto last = Clock::now();
    auto next = last + period_now();
    auto next_watch = last + watch_period;
    while (!stopping_) {
        const auto period = period_now();
        // However fast changes come, frames stay a few milliseconds apart.
        const auto least_gap = period / 16;
        {
            std::unique_lock<std::mutex> lock(wake_mutex_);
            wake_.wait_until(lock, next, [this] { return woken_ || stopping_; });
            woken_ = false;
        }
        if (Clock::now() < last + least_gap) std::this_thread::sleep_until(last + least_gap);
        const auto now = Clock::now();
        RenderOnce(std::chrono::duration<double>(now - last).count());
        last = now;
        // The tick counts from the last frame, drawn for a change or not:
        // while changes come, no extra frames come between them.
        next = now + period;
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
        const double later = scenario_time_ + seconds * speed_;
        scenario_time_ = std::min(later, duration);
        std::string error;
        // The last row is played before play stops or begins again, as fly plays it.
        bool played = panel_->ApplyScenario(scenario_time_, false, &error);
        if (played && later >= duration && loop_ && duration > 0) {
            scenario_time_ = std::fmod(later, duration);
            played = panel_->ApplyScenario(0, true, &error) && panel_->ApplyScenario(scenario_time_, false, &error);
        } else if (later >= duration) {
            played = false;
        }
        if (!played) playing_ = false;
        if (playing_ && ++scenario_ticks_ < static_cast<int>(update_rate_ / 10)) return;
        scenario_ticks_ = 0;
        scenario = ScenarioJson();
        variables = panel_->Variables();
        failures = panel_->Failures();
    }
    hub_.Publish("scenario", scenario);
    hub_.Publish("variables", VariablesJson(variables));
    hub_.Publish("failures", FailuresJson(failures));
}

void PreviewServer::WakePanel() {
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        woken_ = true;
    }
    wake_.notify_one();
}

namespace {

constexpr auto kVariablesGap = std::chrono::milliseconds(100);

}  // namespace

bool PreviewServer::VariablesDueNow() {
    const auto now = std::chrono::steady_clock::now();
    if (now - variables_sent_at_ < kVariablesGap) {
        variables_pending_ = true;
        return false;
    }
    variables_sent_at_ = now;
    variables_pending_ = false;
    return true;
}

void PreviewServer::PublishPendingVariables() {
    std::vector<PreviewVariable> variables;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        if (!variables_pending_ || !VariablesDueNow()) return;
        variables = panel_->Variables();
    }
    hub_.Publish("variables", VariablesJson(variables));
}

void PreviewServer::RenderOnce(double seconds) {
    PlayScenario(seconds);
    PublishPendingVariables();
    std::vector<PreviewSoundEvent> sounds;
    std::string error;
    bool changed = false;
    bool error_changed = false;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        frame_.changed_w = -1;
        changed = panel_->Render(seconds, &frame_, &error);
        sounds = panel_->TakeSoundEvents();
        if (error != render_error_) {
            render_error_ = error;
            error_changed = true;
        }
    }
    if (error_changed) {
        hub_.Publish("render-error", "{\"error\":" + JsonString(error) + "}");
        if (error.empty()) std::fprintf(stderr, "panelhost: drawing works again\n");
        else std::fprintf(stderr, "panelhost: drawing failed: %s\n", error.c_str());
    }
    if (changed) {
        // Streams and frame requests share this copy; frame_ is drawn on next.
        std::shared_ptr<PreviewFrame> frame = SpareFrame();
        const FrameRect whole{0, 0, frame_.width, frame_.height};
        const FrameRect drawn = frame_.changed_w < 0 ? whole
                                                     : FrameRect{frame_.changed_x, frame_.changed_y,
                                                                 frame_.changed_w, frame_.changed_h};
        uint64_t number;
        FrameRect stale;
        bool known;
        {
            std::lock_guard<std::mutex> lock(frame_mutex_);
            number = latest_number_ + 1;
            changes_.Add(number, drawn);
            known = changes_.Since(pool_numbers_[frame.get()], number, &stale);
        }
        UpdateCopy(frame.get(), known ? &stale : nullptr);
        pool_numbers_[frame.get()] = number;
        {
            std::lock_guard<std::mutex> lock(frame_mutex_);
            latest_ = frame;
            latest_number_ = number;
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
        hub_.Publish("sound", SoundEventJson(sound));
    }
}

// A reused copy holds an older picture: only the part changed since then
// is copied, which while a needle turns is a small part of the frame. A
// copy too old for the history of changes is copied whole.
void PreviewServer::UpdateCopy(PreviewFrame* copy, const FrameRect* changed) {
    if (!changed || copy->width != frame_.width || copy->height != frame_.height) {
        copy->width = frame_.width;
        copy->height = frame_.height;
        copy->rgba.assign(frame_.rgba.begin(), frame_.rgba.end());
        return;
    }
    // The history may hold pictures of another size (a layout reloaded).
    const int x0 = std::max(changed->x, 0), x1 = std::min(changed->x + changed->w, frame_.width);
    const int y0 = std::max(changed->y, 0), y1 = std::min(changed->y + changed->h, frame_.height);
    const size_t row_bytes = static_cast<size_t>(frame_.width) * 4;
    for (int y = y0; y < y1 && x1 > x0; ++y) {
        const size_t at = static_cast<size_t>(y) * row_bytes + static_cast<size_t>(x0) * 4;
        std::copy_n(frame_.rgba.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(x1 - x0) * 4,
                    copy->rgba.begin() + static_cast<std::ptrdiff_t>(at));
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
    bool layout_changed = false;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        changed = watcher_.Poll();
        layout_changed = !layout_watcher_.Poll().empty();
    }
    // A new layout loads every module afresh anyway.
    if (layout_changed) ReloadLayout();
    else for (size_t index : changed) Reload(index);
}

void PreviewServer::ReloadLayout() {
    std::string error;
    bool loaded;
    std::string file;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        file = panel_->LayoutFile();
        loaded = panel_->ReloadLayout(&error);
        if (loaded) {
            std::vector<std::string> paths;
            for (const PreviewModule& module : panel_->Modules()) paths.push_back(module.path);
            watcher_.Watch(paths);
            modules_.assign(paths.size(), ModuleStatus{});
        }
    }
    if (loaded) std::printf("panelhost: reloaded the layout %s\n", file.c_str());
    else std::fprintf(stderr, "panelhost: layout %s not reloaded, the panel runs on as it was: %s\n", file.c_str(),
                      error.c_str());
    std::fflush(stdout);
    hub_.Publish("layout", "{\"file\":" + JsonString(file) + ",\"loaded\":" + (loaded ? "true" : "false") +
                               ",\"error\":" + JsonString(error) + "}");
    PublishVariables();
    PublishFailures();
}

bool PreviewServer::Reload(size_t index) {
    std::string error;
    bool loaded;
    std::string json;
    std::vector<PreviewVariable> variables;
    std::string gauge;
    int version = 0;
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
        gauge = module.gauge;
        version = status.version;
        json = "{\"index\":" + std::to_string(index) + ",\"gauge\":" + JsonString(module.gauge) +
               ",\"version\":" + std::to_string(status.version) + ",\"loaded\":" + (loaded ? "true" : "false") +
               ",\"error\":" + JsonString(status.error) + "}";
        variables = panel_->Variables();
    }
    // The terminal hears of it too: the page may not be open.
    if (loaded) std::printf("panelhost: reloaded %s (v%d)\n", gauge.c_str(), version);
    else std::fprintf(stderr, "panelhost: %s not reloaded, still running the last good version: %s\n", gauge.c_str(),
                      error.c_str());
    std::fflush(stdout);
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

void PreviewServer::PublishFailures() {
    std::vector<PreviewFailure> failures;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        failures = panel_->Failures();
    }
    hub_.Publish("failures", FailuresJson(failures));
}
