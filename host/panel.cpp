/*
 * Builds a panel from a layout and runs it: Open loads, installs and initializes the gauges, then
 * creates the frame surface and attaches their renderers to it. Step updates and draws the gauges
 * into that frame and records the box that changed. Clicks go the other way, from a panel position
 * through a gauge's mouse areas to an event id and then a variable in state_, which the gauges
 * share. gauges_ and layout_.gauges run in parallel, so index i means the same gauge in both.
 */
#include "host/panel.h"

#include <algorithm>
#include <set>

// The lamps open sound on window_, so the gauges are killed and released before it is destroyed.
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

std::unique_ptr<Panel> Panel::Open(const PanelLayout& layout, BackendChoice backend, std::string* error) {
    std::unique_ptr<Panel> panel(new Panel());
    panel->layout_ = layout;
    // The lamps look for the simulator's main window to open their sound on.
    panel->window_ = PlatformCreateWindow("FS98MAIN", "Microsoft Flight Simulator 98");
    std::set<std::string> opened;
    for (const GaugePlacement& place : layout.gauges) {
        std::unique_ptr<ModuleBackend> module = OpenModule(place.path, backend, error);
        if (!module) return nullptr;
        // The loader hands out one copy of a module per process: its records
        // cannot serve two places at once.
        char* real = realpath(place.path.c_str(), nullptr);
        // Symbolic links and dot segments are resolved, so panel/a.gau and panel/../panel/a.gau
        // give one key; if realpath fails, the path as written serves.
        std::string key = real ? real : place.path;
        free(real);
        if (!opened.insert(key).second) {
            *error = place.path + ": placed twice; a module can appear once on a panel";
            return nullptr;
        }
        std::unique_ptr<Gauge> gauge = Gauge::Open(std::move(module), &panel->state_, error);
        if (!gauge) return nullptr;
        if (!gauge->Install(0) || !gauge->Initialize()) {
            *error = place.path + ": " + gauge->error();
            // This gauge is not in gauges_ yet, so the panel's destructor would not kill it. The
            // message is copied before Kill runs.
            gauge->Kill();
            return nullptr;
        }
        panel->gauges_.push_back(std::move(gauge));
    }
    PanelLayout& l = panel->layout_;
    if (l.width == 0) {  // a single module: the panel is the gauge
        l.width = panel->gauges_[0]->width();
        l.height = panel->gauges_[0]->height();
    }
    panel->frame_ = NewSurface(l.width, l.height);
    cairo_t* cr = cairo_create(panel->frame_.get());
    // The backdrop is 0xRRGGBB: 0x336699 gives 51, 102 and 153, or 0.2, 0.4 and 0.6 for cairo.
    cairo_set_source_rgb(cr, (l.backdrop >> 16 & 0xFF) / 255.0, (l.backdrop >> 8 & 0xFF) / 255.0,
                         (l.backdrop & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    for (size_t i = 0; i < panel->gauges_.size(); ++i) {
        Gauge& g = *panel->gauges_[i];
        const GaugePlacement& place = l.gauges[i];
        // Checked only now because the panel's size may come from the first gauge. Touching the
        // edge is allowed: a gauge 100 wide fits a panel of 640 at x 540, not at 541.
        if (place.x < 0 || place.y < 0 || place.x + g.width() > l.width || place.y + g.height() > l.height) {
            *error = place.path + ": the gauge (" + std::to_string(g.width()) + " x " + std::to_string(g.height()) +
                     " at " + std::to_string(place.x) + ", " + std::to_string(place.y) +
                     ") does not fit on the panel (" + std::to_string(l.width) + " x " + std::to_string(l.height) + ")";
            return nullptr;
        }
        g.renderer().Attach(panel->frame_.get(), place.x, place.y, g.width(), g.height(), l.backdrop);
    }
    return panel;
}

bool Panel::Step() {
    changed_ = {};
    for (auto& gauge : gauges_) {
        if (!gauge->Update() || !gauge->Draw()) return Fail(gauge->path() + ": " + gauge->error());
        const PixelBox& b = gauge->last_drawn();
        if (b.empty()) continue;
        if (changed_.empty()) {
            changed_ = b;
        } else {
            // Smallest box around both: 10,10 to 20,20 joined with 15,5 to 40,12 gives 10,5 to
            // 40,20.
            changed_ = {std::min(changed_.x0, b.x0), std::min(changed_.y0, b.y0), std::max(changed_.x1, b.x1),
                        std::max(changed_.y1, b.y1)};
        }
    }
    cairo_surface_flush(frame_.get());
    return true;
}

PanelClick Panel::HitTest(int x, int y) const {
    PanelClick click;
    // The gauge placed last lies on top.
    for (size_t i = gauges_.size(); i-- > 0;) {
        const Gauge& g = *gauges_[i];
        const GaugePlacement& place = layout_.gauges[i];
        MouseHit hit = g.mouse().HitTest(x - place.x, y - place.y, g.width(), g.height());
        // A gauge that contains the point ends the search even where it has no mouse area, so it
        // shields the gauges beneath.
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
    if (action == layout_.events.end()) return click;
    HostVariables& v = state_.variables;
    v.Set(action->second.var_id, v.Get(action->second.var_id) + action->second.delta);
    click.changed_variable = true;
    return click;
}

// Setting an active key again adds no second entry, and clearing an absent one does nothing.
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
