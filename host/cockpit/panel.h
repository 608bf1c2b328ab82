// A panel: several gauges placed on one frame, sharing the host variables,
// failure keys, main window and sound device. The unit the command line and
// the browser preview drive; callers that share one panel between threads
// hold lock() around every use.
#pragma once

#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/elements/bitmap_image.h"
#include "host/gauge/gauge.h"
#include "host/loading/module_loader.h"
#include "host/cockpit/panel_catalogue.h"
#include "host/cockpit/panel_layout.h"
#include "platform/platform_host.h"

struct PanelClick {
    int gauge = -1;  // index of the gauge under the point, -1 for none
    MouseHit hit;
    bool changed_variable = false;  // the event map turned the event into a change
};

class Panel {
public:
    // One line per gauge whose module file is not named after it.
    std::vector<std::string> Warnings() const;
    // Loads every gauge of the layout, installs and initializes it. The first
    // Step draws the first frame, with whatever variables are set by then.
    // Null with a message naming the failing file on error.
    // `host`: the choices this host makes where the gauges leave them open.
    static std::unique_ptr<Panel> Open(const PanelLayout& layout, BackendChoice backend, std::string* error,
                                       const HostChoices& host = HostChoices());
    ~Panel();

    PanelState& state() { return state_; }
    HostVariables& variables() { return state_.variables; }
    const std::vector<std::unique_ptr<Gauge>>& gauges() const { return gauges_; }
    const PanelLayout& layout() const { return layout_; }
    // What the panel is, from its modules' records; built anew whenever a
    // gauge is loaded or replaced.
    const PanelCatalogue& catalogue() const { return catalogue_; }
    std::mutex& lock() { return lock_; }

    // One frame: every gauge updated then drawn. False with error() on failure.
    // With `picture` false the gauges run their update and draw routines as
    // ever, but the frame is brought up to date only by a later Step with a
    // picture or by DrawPending: a flight that films every other step skips
    // the compositing of the steps in between.
    bool Step(bool picture = true);
    // Brings the frame up to what the gauges last drew.
    void DrawPending();
    // With this set, a gauge whose routine fails is marked failed and left
    // out of later frames while the others run on (a live preview).
    void KeepGoingPastFailedGauges() { keep_going_ = true; }
    // The failed gauges' errors, one line each; empty when none failed.
    std::string FailedGauges() const;
    // Makes the next Step draw every pixel again, as a fresh panel would.
    void InvalidateFrame() {
        for (auto& gauge : gauges_) gauge->renderer().Invalidate();
    }
    // The frame the last Step with a picture drew (ARGB32, opaque) and the
    // area it changed.
    cairo_surface_t* frame() const { return frame_.get(); }
    const PixelBox& changed() const { return changed_; }
    const std::string& error() const { return error_; }

    // What lies at panel point (x, y), without acting on it.
    PanelClick HitTest(int x, int y) const;
    // A click at (x, y): the area's event goes through the event map.
    PanelClick Click(int x, int y);

    // The sound buffers gauge `index` created when it was initialized (a
    // lamp's warning), so a sound heard can be told by the gauge it is from.
    const std::vector<uint32_t>& SoundBuffersOf(size_t index) const { return sound_buffers_[index]; }

    // Raises or clears a failure key for every gauge.
    void SetFailure(uint32_t key, bool active);

    // Swaps gauge `index` for the module at `path`, in place: the old gauge
    // is killed and unloaded, the new file loaded, installed and initialized,
    // and the variables and failure keys stay as they are. Both files are
    // never loaded at once, since a module finds its resources by file name.
    // If the new file is refused, the old file is loaded again and `error`
    // says why; should even that fail, false is returned with lost() true and
    // the panel may only be destroyed.
    bool ReplaceGauge(size_t index, const std::string& path, std::string* error);
    bool lost() const { return lost_; }

    // Runs the panel in a host with other choices. Those read at each update
    // take effect at the next Step; a new window or sound device is met by
    // initializing every gauge again, in place, as ReplaceGauge does with
    // the same file (variables and failure keys stay). False with `error`
    // when a gauge would not load again (see ReplaceGauge; the others are
    // loaded all the same).
    bool SetHostChoices(const HostChoices& host, std::string* error);

private:
    Panel() = default;
    bool Fail(const std::string& message);
    // Loads, installs, initializes and places the module for gauge `index`.
    std::unique_ptr<Gauge> LoadGauge(size_t index, const std::string& path, std::string* error);
    void PaintBackdrop(int x, int y, int width, int height);
    // Widens changed() to take in `box`.
    void AddChanged(const PixelBox& box);

    PanelLayout layout_;
    PanelState state_;
    std::vector<std::unique_ptr<Gauge>> gauges_;
    SurfacePtr frame_;
    PixelBox changed_;
    std::string error_;
    HWND window_ = nullptr;
    BackendChoice backend_ = BackendChoice::kByFile;
    bool lost_ = false;           // a gauge could not be replaced nor restored
    bool keep_going_ = false;
    std::vector<std::string> failed_;  // per gauge: why it stopped, or empty
    std::vector<std::vector<uint32_t>> sound_buffers_;  // per gauge
    PanelCatalogue catalogue_;
    std::mutex lock_;
};

// Saves an ARGB32 surface as PNG; false with a message on failure.
bool SavePng(cairo_surface_t* surface, const std::string& path, std::string* error);
