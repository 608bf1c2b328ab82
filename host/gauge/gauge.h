// A loaded gauge module and the panel services it calls: the core of the
// host. Everything it knows of the module it reads through the backend with
// the backend's record layout, so native and emulated modules run alike.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/elements/gauge_element.h"
#include "host/elements/host_choices.h"
#include "host/drawing/element_renderer.h"
#include "host/gauge/gauge_cost.h"
#include "host/gauge/host_variables.h"
#include "host/backend/module_backend.h"
#include "host/gauge/mouse_areas.h"

// Panel-wide state the gauges read: variables, active failure keys and the
// choices this host makes where a gauge leaves them to it.
struct PanelState {
    HostVariables variables;
    std::vector<uint32_t> failure_keys;
    HostChoices host;
};

// What the host writes into a static image's `image` field on a native
// module: a record of its own, which the module only carries around.
struct HostImageRecord {
    uint32_t element_index;
    uint32_t width;
    uint32_t height;
};

// The standalone variables one gauge may bind with BindVar.
constexpr size_t kMaxBoundVars = 256;

class Gauge : public PanelServiceHandler {
public:
    // Checks the module's records and writes the services table into its
    // ImportTable. Null with a message on failure.
    static std::unique_ptr<Gauge> Open(std::unique_ptr<ModuleBackend> module, PanelState* state, std::string* error);
    ~Gauge() override;

    // The gauge routines, in the order the panel system calls them. False
    // with error() set when a routine or a service it called failed.
    bool Install(uint32_t parameter = 0);
    bool Initialize();
    bool Update();
    bool Generate(uint32_t parameter = 0);
    // With `render` false the draw routine runs as ever, but what it asks to
    // show reaches the frame only at RenderPending: a caller that needs a
    // picture every few steps skips the compositing in between.
    bool Draw(bool render = true);
    // Puts on the frame what the last deferred draw showed, if any; returns
    // the area of the gauge's frame that changed (empty: none).
    PixelBox RenderPending();
    bool Kill();
    bool Query(uint32_t* result);

    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    // Empty, or a warning that the module's file name is not its gauge name.
    std::string RenamedModuleWarning() const;
    const std::string& path() const { return module_->path(); }
    // Size of the background bitmap, known after Install.
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t default_width() const { return default_width_; }
    bool installed() const { return installed_; }
    const std::vector<GaugeElement>& elements() const { return elements_; }
    std::vector<GaugeElement>& elements() { return elements_; }
    const MouseAreas& mouse() const { return mouse_; }
    const std::vector<ModuleAddress>& bound_vars() const { return bound_vars_; }
    // Where DrawElements draws; the area the last Draw changed.
    ElementRenderer& renderer() { return renderer_; }
    const PixelBox& last_drawn() const { return last_drawn_; }
    ModuleBackend& module() { return *module_; }
    const ModuleBackend& module() const { return *module_; }
    // What each routine and value callback cost since the last Update began
    // (the update and draw of the panel's last step).
    const GaugeCost& cost() const { return cost_; }
    // Off: calls are not measured (to show what measuring costs).
    void CountCosts(bool on) { count_costs_ = on; }

    uint32_t OnService(uint32_t slot, const ModuleAddress* args, size_t arg_count) override;
    uint64_t LastServiceDrawnBytes() const override { return service_drawn_bytes_; }

private:
    Gauge(std::unique_ptr<ModuleBackend> module, PanelState* state) : module_(std::move(module)), state_(state) {}
    bool CallRoutine(uint32_t field, const char* routine, const uint32_t* args, size_t arg_count,
                     uint32_t* result = nullptr);
    bool Fail(const std::string& message);

    // Services.
    uint32_t InstallElements(ModuleAddress first);
    uint32_t UpdateElements();
    uint32_t InstallMouse(ModuleAddress list);
    uint32_t RefreshVar(ModuleAddress var);
    bool UpdateElement(GaugeElement& element);
    void DrawOrDefer();

    // What an element shows, as a deferred draw found it.
    struct ShownState {
        uint32_t state;
        double angle;
        bool hidden;
    };

    std::unique_ptr<ModuleBackend> module_;
    PanelState* state_;
    ModuleAddress header_ = 0;
    ModuleAddress first_element_ = 0;
    uint32_t default_width_ = 0;
    std::string name_;
    std::string error_;
    std::string service_error_;
    bool installed_ = false;
    std::vector<GaugeElement> elements_;  // stacking order, bottom first
    std::vector<ModuleAddress> image_records_;
    std::vector<std::unique_ptr<HostImageRecord>> host_records_;
    std::vector<ModuleAddress> bound_vars_;
    MouseAreas mouse_;
    ElementRenderer renderer_;
    PixelBox last_drawn_;
    uint64_t service_drawn_bytes_ = 0;  // by the last service call
    bool defer_rendering_ = false;
    bool render_pending_ = false;
    std::vector<ShownState> pending_;  // per element, for RenderPending
    int width_ = 0, height_ = 0;
    GaugeCost cost_;
    bool count_costs_ = true;
};
