/*
 * Runs a set of gauge modules as one panel: Open loads them in layout order, paints the backdrop
 * and attaches each gauge's renderer to a common frame, and Step then updates and draws them in
 * that same order. The gauges, their placements, their sound buffers and their failure texts are
 * kept in parallel vectors, so an index must mean the same gauge in all of them. Clicks and
 * failure keys only change the shared state, which shows in the picture at a later Step.
 * ReplaceGauge and SetHostChoices reload modules within a living panel; once one can be neither
 * replaced nor restored, the panel counts as lost and Step refuses to run.
 */
#include "host/cockpit/panel.h"

#include <algorithm>

#include "platform/sound_device.h"

// The gauges are killed and released while the host window still exists, since a lamp may have
// opened its sound on it. window_ is null when the host has none.
Panel::~Panel() {
    for (auto& gauge : gauges_)
        if (gauge->installed()) gauge->Kill();
    gauges_.clear();
    if (window_) PlatformDestroyWindow(window_);
}

bool Panel::Fail(const std::string& message) {
    error_ = message;
    return false;
}

namespace {

// Walks the device's buffers by index until it reports no more. Primary buffers are left out, so
// that OpenGauge does not count one as a gauge's own sound.
std::vector<uint32_t> LiveSoundBuffers() {
    std::vector<uint32_t> ids;
    SoundBufferInfo info;
    for (size_t i = 0; SoundDeviceBufferInfo(i, &info); ++i)
        if (!info.primary) ids.push_back(info.id);
    return ids;
}

// The sound device's answers a host's choices call for. A lamp opens its
// sound only when it is initialized, so these hold while gauges initialize
// and no longer: another panel in the process, or a device reset between
// flights, neither sees nor clears them.
uint32_t HostSoundFaults(const HostChoices& host) {
    uint32_t faults = 0;
    if (host.sound_device == SoundDeviceChoice::kAbsent) faults |= SOUND_FAULT_CREATE;
    // Without a window a lamp hands DirectSound a null one, which the
    // system's DirectSound refuses.
    if (host.window == HostWindow::kNone) faults |= SOUND_FAULT_NULL_WINDOW;
    return faults;
}

// Sets the faults for its lifetime, then clears those it set (and only
// those: a test's own switches stay as they were).
class HostSoundFaultsWhile {
public:
    explicit HostSoundFaultsWhile(const HostChoices& host) {
        const uint32_t now = SoundDeviceFaults();
        // Only bits not yet set are remembered as ours. If now is 1 and the host calls for 3,
        // added_ is 2, and the destructor leaves the 1 standing.
        added_ = HostSoundFaults(host) & ~now;
        if (added_ != 0) SoundDeviceSetFaults(now | added_);
    }
    ~HostSoundFaultsWhile() {
        // The faults are read afresh rather than restored from a saved value, so other bits
        // switched in the meantime survive.
        if (added_ != 0) SoundDeviceSetFaults(SoundDeviceFaults() & ~added_);
    }
    HostSoundFaultsWhile(const HostSoundFaultsWhile&) = delete;
    HostSoundFaultsWhile& operator=(const HostSoundFaultsWhile&) = delete;

private:
    uint32_t added_ = 0;
};

// The top-level window the host opens, which a lamp looks for to open its
// sound on; null for none.
HWND OpenHostWindow(HostWindow choice) {
    switch (choice) {
    case HostWindow::kMain: return PlatformCreateWindow("FS98MAIN", "Microsoft Flight Simulator 98");
    case HostWindow::kFallback: return PlatformCreateWindow("MSCFSMAIN", "Microsoft Combat Flight Simulator");
    case HostWindow::kNone: break;
    }
    return nullptr;
}

// Loads a module file as a gauge, installs and initializes it; `buffers`
// gets the sound buffers it made on the way.
std::unique_ptr<Gauge> OpenGauge(const std::string& path, BackendChoice backend, PanelState* state,
                                 std::vector<uint32_t>* buffers, std::string* error) {
    // The device does not say which gauge made a buffer, so ownership is found by difference: ids
    // live after initialization that were not live before loading belong to this gauge. Nothing
    // else may create buffers in between, or they would be credited to it as well.
    const std::vector<uint32_t> before = LiveSoundBuffers();
    buffers->clear();
    std::unique_ptr<ModuleBackend> module = OpenModule(path, backend, error);
    if (!module) return nullptr;
    std::unique_ptr<Gauge> gauge = Gauge::Open(std::move(module), state, error);
    if (!gauge) return nullptr;
    // Stays in force until this function returns, so it also covers the Kill after a failed start.
    const HostSoundFaultsWhile faults(state->host);
    if (!gauge->Install(0) || !gauge->Initialize()) {
        *error = path + ": " + gauge->error();
        // The error text is taken before this call, while it still describes the failed step. Kill
        // runs even if only Install succeeded or neither did.
        gauge->Kill();
        return nullptr;
    }
    for (uint32_t id : LiveSoundBuffers())
        if (std::find(before.begin(), before.end(), id) == before.end()) buffers->push_back(id);
    return gauge;
}

// Returns an empty string when the gauge fits. Touching the edge is allowed: a gauge 50 wide at x
// = 100 fits a panel 150 wide, but at x = 101 it does not.
std::string FitError(const std::string& path, const Gauge& g, const GaugePlacement& place, const PanelLayout& l) {
    if (place.x >= 0 && place.y >= 0 && place.x + g.width() <= l.width && place.y + g.height() <= l.height) return "";
    return path + ": the gauge (" + std::to_string(g.width()) + " x " + std::to_string(g.height()) + " at " +
           std::to_string(place.x) + ", " + std::to_string(place.y) + ") does not fit on the panel (" +
           std::to_string(l.width) + " x " + std::to_string(l.height) + ")";
}

}  // namespace

std::unique_ptr<Panel> Panel::Open(const PanelLayout& layout, BackendChoice backend, std::string* error,
                                   const HostChoices& host) {
    // Owned from the start, so each early return below runs the destructor, which kills the gauges
    // loaded so far and closes the window.
    std::unique_ptr<Panel> panel(new Panel());
    panel->layout_ = layout;
    panel->state_.host = host;
    // The lamps look for the simulator's main window to open their sound on.
    panel->window_ = OpenHostWindow(host.window);
    panel->backend_ = backend;
    // A module placed twice is loaded twice: each placement has records of its own.
    for (const GaugePlacement& place : layout.gauges) {
        // The slot is added before the gauge is opened, because OpenGauge writes the buffer ids
        // straight into it; slot and gauge thus share an index.
        panel->sound_buffers_.emplace_back();
        std::unique_ptr<Gauge> gauge =
            OpenGauge(place.path, backend, &panel->state_, &panel->sound_buffers_.back(), error);
        if (!gauge) return nullptr;
        panel->gauges_.push_back(std::move(gauge));
    }
    PanelLayout& l = panel->layout_;
    // A width of 0 means the size is not known until the module is loaded, which is why the frame
    // is created after the loading loop. This case needs at least one gauge in the layout.
    if (l.width == 0) {  // a single module: the panel is the gauge
        l.width = panel->gauges_[0]->width();
        l.height = panel->gauges_[0]->height();
    }
    panel->frame_ = NewSurface(l.width, l.height);
    cairo_t* cr = cairo_create(panel->frame_.get());
    // The backdrop is packed as 0xRRGGBB and cairo wants fractions: 0x336699 gives 51, 102 and
    // 153, hence 0.2, 0.4 and 0.6.
    cairo_set_source_rgb(cr, (l.backdrop >> 16 & 0xFF) / 255.0, (l.backdrop >> 8 & 0xFF) / 255.0,
                         (l.backdrop & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // A second loop, since fitting and attaching need the final panel size and the frame, and
    // neither exists while the gauges are being loaded.
    for (size_t i = 0; i < panel->gauges_.size(); ++i) {
        Gauge& g = *panel->gauges_[i];
        const GaugePlacement& place = l.gauges[i];
        *error = FitError(place.path, g, place, l);
        if (!error->empty()) return nullptr;
        g.renderer().Attach(panel->frame_.get(), place.x, place.y, g.width(), g.height(), l.backdrop);
    }
    panel->catalogue_ = PanelCatalogue::Build(panel->gauges_, panel->sound_buffers_);
    return panel;
}

// Fills one rectangle of the frame and leaves the rest. Parts of overlapping gauges inside it are
// painted over too, so they have to be drawn again afterwards.
void Panel::PaintBackdrop(int x, int y, int width, int height) {
    const uint32_t b = layout_.backdrop;
    cairo_t* cr = cairo_create(frame_.get());
    cairo_set_source_rgb(cr, (b >> 16 & 0xFF) / 255.0, (b >> 8 & 0xFF) / 255.0, (b & 0xFF) / 255.0);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
}

// Needs slot `index` to exist already in the layout and in sound_buffers_. The buffer ids are
// overwritten in place, but the gauge is only returned: the caller stores it. One that loads but
// does not fit is killed here, because by then it has been initialized.
std::unique_ptr<Gauge> Panel::LoadGauge(size_t index, const std::string& path, std::string* error) {
    std::unique_ptr<Gauge> gauge = OpenGauge(path, backend_, &state_, &sound_buffers_[index], error);
    if (!gauge) return nullptr;
    const GaugePlacement& place = layout_.gauges[index];
    *error = FitError(path, *gauge, place, layout_);
    if (!error->empty()) {
        gauge->Kill();
        return nullptr;
    }
    gauge->renderer().Attach(frame_.get(), place.x, place.y, gauge->width(), gauge->height(), layout_.backdrop);
    return gauge;
}

// Ends in one of three ways: the new gauge is in place (true), the old file is back in place
// (false, with the panel still usable), or the slot is gone and the panel is lost (false). In the
// second case `error` tells why the new file was refused.
bool Panel::ReplaceGauge(size_t index, const std::string& path, std::string* error) {
    if (lost_ || index >= gauges_.size()) {
        *error = lost_ ? "the panel lost a gauge; open it again" : "no gauge " + std::to_string(index) + " on the panel";
        return false;
    }
    const std::string old_path = layout_.gauges[index].path;
    {
        Gauge& old = *gauges_[index];
        const GaugePlacement& place = layout_.gauges[index];
        if (old.installed()) old.Kill();
        // The new gauge may be smaller: its old pixels must not linger.
        PaintBackdrop(place.x, place.y, old.width(), old.height());
    }
    // Unloads the old module before the next one is loaded. The slot holds null from here until a
    // gauge is moved in or the slot is erased, so nothing in between may walk gauges_.
    gauges_[index].reset();
    std::unique_ptr<Gauge> gauge = LoadGauge(index, path, error);
    bool replaced = gauge != nullptr;
    if (replaced) {
        layout_.gauges[index].path = path;
    } else {
        std::string again;
        gauge = LoadGauge(index, old_path, &again);
        if (!gauge) {
            *error += "; the gauge it replaced failed to load again too: " + again;
            lost_ = true;
            // The slot is removed from every parallel vector, or the indices would drift apart:
            // when gauge 1 of 0 to 2 is lost, the former gauge 2 becomes 1 everywhere. failed_ is
            // tested first because Step is what sizes it, and it may still be empty.
            gauges_.erase(gauges_.begin() + static_cast<std::ptrdiff_t>(index));
            if (index < failed_.size()) failed_.erase(failed_.begin() + static_cast<std::ptrdiff_t>(index));
            sound_buffers_.erase(sound_buffers_.begin() + static_cast<std::ptrdiff_t>(index));
            layout_.gauges.erase(layout_.gauges.begin() + static_cast<std::ptrdiff_t>(index));
            catalogue_ = PanelCatalogue::Build(gauges_, sound_buffers_);
            return false;
        }
    }
    gauges_[index] = std::move(gauge);
    catalogue_ = PanelCatalogue::Build(gauges_, sound_buffers_);
    // Step passes over a gauge with a failure text, so the text has to go for the new gauge, or
    // the reloaded old one, to run at all.
    if (index < failed_.size()) failed_[index].clear();
    // All gauges are invalidated, not just this one, because the backdrop painted above may have
    // cut into neighbours that overlap it.
    InvalidateFrame();
    return replaced;
}

bool Panel::SetHostChoices(const HostChoices& host, std::string* error) {
    if (lost_) {
        *error = "the panel lost a gauge; open it again";
        return false;
    }
    const bool initialize_again = host.window != state_.host.window || host.sound_device != state_.host.sound_device;
    // Stored before any reload, since OpenGauge reads the sound choices from this state while a
    // gauge initializes.
    state_.host = host;
    if (!initialize_again) return true;
    // Every gauge is killed, then loaded and initialized again in turn, in
    // a host with its new window and sound device.
    for (auto& gauge : gauges_)
        if (gauge->installed()) gauge->Kill();
    // The window goes only after the gauges are killed, and its successor is opened before the
    // first is loaded again, so a lamp that looks for a window finds the new one.
    if (window_) PlatformDestroyWindow(window_);
    window_ = OpenHostWindow(host.window);
    // One gauge that will not load again leaves the others to be loaded.
    std::string failed;
    for (size_t i = 0; i < gauges_.size() && !lost_; ++i) {
        std::string why;
        if (!ReplaceGauge(i, layout_.gauges[i].path, &why) && failed.empty()) failed = why;
    }
    if (failed.empty()) return true;
    *error = failed;
    return false;
}

// Grows the box to the smallest one holding both areas: 0,0 to 10,10 joined with 50,50 to 60,60
// gives 0,0 to 60,60. Empty boxes are kept out because their coordinates would still stretch the
// result.
void Panel::AddChanged(const PixelBox& b) {
    if (b.empty()) return;
    if (changed_.empty()) {
        changed_ = b;
    } else {
        changed_ = {std::min(changed_.x0, b.x0), std::min(changed_.y0, b.y0), std::max(changed_.x1, b.x1),
                    std::max(changed_.y1, b.y1)};
    }
}

bool Panel::Step(bool picture) {
    // Cleared before anything can fail, so after a failed Step changed() never reports the area of
    // an earlier frame.
    changed_ = {};
    if (lost_) return Fail("the panel lost a gauge; open it again");
    if (state_.host.sound_device == SoundDeviceChoice::kLosesBuffers) {
        // The device takes back the memory of this panel's sounds at rest.
        std::vector<uint32_t> ids;
        for (const std::vector<uint32_t>& buffers : sound_buffers_) ids.insert(ids.end(), buffers.begin(), buffers.end());
        if (!ids.empty()) SoundDeviceLoseIdleBuffers(ids.data(), ids.size());
    }
    failed_.resize(gauges_.size());
    for (size_t i = 0; i < gauges_.size(); ++i) {
        Gauge* gauge = gauges_[i].get();
        // A gauge marked as failed stays out of each later Step until ReplaceGauge clears its
        // text.
        if (!failed_[i].empty()) continue;
        if (!gauge->Update() || !gauge->Draw(picture)) {
            // Without keep_going_ the first failure ends the Step: the gauges after it are not
            // run, and since failed_ is not set, the next Step tries this gauge again.
            if (!keep_going_) return Fail(gauge->path() + ": " + gauge->error());
            failed_[i] = gauge->path() + ": " + gauge->error();
            continue;
        }
        AddChanged(gauge->last_drawn());
    }
    if (picture) DrawPending();
    return true;
}

void Panel::DrawPending() {
    // Adds to changed_ without clearing it, so after a Step without a picture the box covers that
    // Step's areas and those rendered here.
    for (auto& gauge : gauges_) AddChanged(gauge->RenderPending());
    cairo_surface_flush(frame_.get());
}

PanelClick Panel::HitTest(int x, int y) const {
    PanelClick click;
    // The gauge placed last lies on top.
    for (size_t i = gauges_.size(); i-- > 0;) {
        const Gauge& g = *gauges_[i];
        const GaugePlacement& place = layout_.gauges[i];
        // The point is moved into the gauge's own coordinates: panel point 130,40 on a gauge
        // placed at 100,20 becomes 30,20.
        MouseHit hit = g.mouse().HitTest(x - place.x, y - place.y, g.width(), g.height());
        // The search stops at the topmost gauge under the point even if no click area is there, so
        // a gauge below never gets a click through the one covering it.
        if (!hit.in_gauge) continue;
        click.gauge = static_cast<int>(i);
        click.hit = hit;
        break;
    }
    return click;
}

PanelClick Panel::Click(int x, int y) {
    PanelClick click = HitTest(x, y);
    if (!click.hit.in_area) return click;
    auto action = layout_.events.find(click.hit.event_id);
    // An event missing from the layout's map changes nothing, but the hit is still returned, so
    // the caller can report the event id.
    if (action == layout_.events.end()) return click;
    HostVariables& v = state_.variables;
    // The delta is added to the current value without limits: 5 with a delta of -1 becomes 4, and
    // repeated clicks go on adding.
    v.Set(action->second.var_id, v.Get(action->second.var_id) + action->second.delta);
    click.changed_variable = true;
    return click;
}

// Keeps each key at most once, so raising it twice still needs only one clearing; clearing a key
// that is not raised does nothing.
void Panel::SetFailure(uint32_t key, bool active) {
    auto& keys = state_.failure_keys;
    auto at = std::find(keys.begin(), keys.end(), key);
    if (active && at == keys.end()) keys.push_back(key);
    if (!active && at != keys.end()) keys.erase(at);
}

bool SavePng(cairo_surface_t* surface, const std::string& path, std::string* error) {
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status == CAIRO_STATUS_SUCCESS) return true;
    *error = path + ": cannot write PNG (" + cairo_status_to_string(status) + ")";
    return false;
}

std::vector<std::string> Panel::Warnings() const {
    std::vector<std::string> warnings;
    for (const auto& gauge : gauges_) {
        std::string warning = gauge->RenamedModuleWarning();
        if (!warning.empty()) warnings.push_back(warning);
    }
    return warnings;
}

std::string Panel::FailedGauges() const {
    std::string errors;
    // Line breaks go between errors and not after the last. Before the first Step failed_ is
    // empty, and so is the result.
    for (const std::string& error : failed_)
        if (!error.empty()) errors += (errors.empty() ? "" : "\n") + error;
    return errors;
}
