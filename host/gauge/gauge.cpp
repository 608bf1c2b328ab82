/*
 * Runs a gauge module's routines and answers the services they call back for. Control goes out
 * through CallRoutine and comes back in through OnService while the routine is still running, so a
 * service reports failure by leaving a message in service_error_, which CallRoutine turns into the
 * gauge's error once the module returns. Updating moves host variables through the module's value
 * callbacks into element states and angles; drawing renders those elements at once or keeps a
 * snapshot for RenderPending. Update and Draw are refused until the elements are installed.
 */
#include "host/gauge/gauge.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/gauge/module_records.h"
#include "panel/gauge_records.h"
#include "panel/panel_services.h"

// Checks the records before anything is read through them, then builds the gauge, since the
// services table needs it as its handler. The gauge lives on the heap, so the pointer given to
// InstallServices stays good when the unique_ptr is returned. The table is written into the module
// last, after the name, the first element and the default width have been read.
std::unique_ptr<Gauge> Gauge::Open(std::unique_ptr<ModuleBackend> module, PanelState* state, std::string* error) {
    ModuleAddress header;
    if (!CheckModuleRecords(*module, &header, error)) return nullptr;
    std::unique_ptr<Gauge> gauge(new Gauge(std::move(module), state));
    ModuleBackend& m = *gauge->module_;
    const RecordLayout& L = m.layout();
    gauge->header_ = header;
    ModuleAddress name = 0, elements = 0;
    if (!m.ReadAddress(header + L.header_gauge_name, &name) || !m.ReadString(name, &gauge->name_) ||
        !m.ReadAddress(header + L.header_elements, &elements) ||
        !m.ReadAddress(elements, &gauge->first_element_) || gauge->first_element_ == 0 ||
        !m.ReadU32(header + L.header_default_width, &gauge->default_width_)) {
        *error = m.path() + ": GaugeHeader must name the gauge and its top element list";
        return nullptr;
    }
    ModuleAddress table = m.InstallServices(gauge.get());
    if (!m.WriteAddress(m.import_table() + L.import_ptr, table)) {
        *error = m.path() + ": ImportTable cannot be written";
        return nullptr;
    }
    return gauge;
}

Gauge::~Gauge() = default;

// Returns false so that a caller can report and leave in one statement.
bool Gauge::Fail(const std::string& message) {
    error_ = name_ + ": " + message;
    return false;
}

// `field` is the offset in GaugeHeader of the routine's address; a zero there counts as a missing
// routine. `result` is written only on success, so a caller's value survives a failed call.
bool Gauge::CallRoutine(uint32_t field, const char* routine, const uint32_t* args, size_t arg_count,
                        uint32_t* result) {
    ModuleAddress address = 0;
    if (!module_->ReadAddress(header_ + field, &address) || address == 0)
        return Fail(std::string("GaugeHeader has no ") + routine);
    // Cleared before each call: services keep the first message they find here, and one left from
    // an earlier routine would fail this one.
    service_error_.clear();
    uint32_t word = 0;
    CallError call_error;
    const GaugeCost::Mark mark = count_costs_ ? cost_.BeginRoutine(module_->CostCount(), routine) : GaugeCost::Mark();
    bool ok = module_->CallRoutine(address, args, arg_count, &word, &call_error);
    if (count_costs_) cost_.EndRoutine(mark, module_->CostCount(), routine);
    // A failed callback inside the routine is the cause; the routine's own
    // failure (a spent budget, say) only follows from it.
    if (!ok) return Fail(std::string(routine) + ": " + (service_error_.empty() ? call_error.message : service_error_));
    // The routine may return normally after a service has refused it, and that still counts as a
    // failure.
    if (!service_error_.empty()) return Fail(std::string(routine) + ": " + service_error_);
    if (result) *result = word;
    return true;
}

bool Gauge::Install(uint32_t parameter) {
    if (!CallRoutine(module_->layout().header_install, "GaugeInstall", &parameter, 1)) return false;
    // A routine that returns without error is not enough; the elements must be in place by now, or
    // later updates and draws would be refused.
    if (!installed_) return Fail("GaugeInstall did not install the elements");
    return true;
}
bool Gauge::Initialize() { return CallRoutine(module_->layout().header_initialize, "GaugeInitialize", nullptr, 0); }
bool Gauge::Update() {
    if (!installed_) return Fail("update before install");
    cost_.Clear();  // a step's costs begin with its update
    return CallRoutine(module_->layout().header_update, "GaugeUpdate", nullptr, 0);
}
bool Gauge::Generate(uint32_t parameter) {
    return CallRoutine(module_->layout().header_generate, "GaugeGenerate", &parameter, 1);
}
bool Gauge::Draw(bool render) {
    // Emptied first, so a refused or deferred draw reports no changed area instead of that of an
    // earlier one.
    last_drawn_ = {};
    if (!installed_) return Fail("draw before install");
    defer_rendering_ = !render;
    bool ok = CallRoutine(module_->layout().header_draw, "GaugeDraw", nullptr, 0);
    // Reset whether or not the routine succeeded, so the deferral lasts for this call alone.
    defer_rendering_ = false;
    return ok;
}

// Answers DrawElements. Rendering at once also drops an older deferred picture, which would
// otherwise be drawn over the newer one at RenderPending.
void Gauge::DrawOrDefer() {
    if (!defer_rendering_) {
        last_drawn_ = renderer_.Render(elements_);
        render_pending_ = false;
        return;
    }
    // Only the latest snapshot is kept: a second deferred draw overwrites the first.
    pending_.resize(elements_.size());
    for (size_t i = 0; i < elements_.size(); ++i)
        pending_[i] = {elements_[i].state, elements_[i].angle, elements_[i].hidden};
    render_pending_ = true;
}

PixelBox Gauge::RenderPending() {
    if (!render_pending_) return {};
    render_pending_ = false;
    // Elements installed anew since: shown as they are.
    if (pending_.size() != elements_.size()) return renderer_.Render(elements_);
    // Renders the elements as the deferred draw saw them; updates since then
    // are not shown yet, as they would not have been.
    for (size_t i = 0; i < elements_.size(); ++i) {
        // Swapping keeps the live values in pending_ meanwhile. With a needle deferred at 90 and
        // since updated to 95, the render sees 90 and the second round of swaps puts 95 back.
        std::swap(pending_[i].state, elements_[i].state);
        std::swap(pending_[i].angle, elements_[i].angle);
        std::swap(pending_[i].hidden, elements_[i].hidden);
    }
    PixelBox drawn = renderer_.Render(elements_);
    for (size_t i = 0; i < elements_.size(); ++i) {
        std::swap(pending_[i].state, elements_[i].state);
        std::swap(pending_[i].angle, elements_[i].angle);
        std::swap(pending_[i].hidden, elements_[i].hidden);
    }
    return drawn;
}
bool Gauge::Kill() { return CallRoutine(module_->layout().header_kill, "GaugeKill", nullptr, 0); }
bool Gauge::Query(uint32_t* result) {
    return CallRoutine(module_->layout().header_query, "GaugeQuery", nullptr, 0, result);
}

// Called by the module in the middle of a routine. Each case checks the argument count before it
// touches args, and a refusal returns 0 with the reason kept for CallRoutine.
uint32_t Gauge::OnService(uint32_t slot, const ModuleAddress* args, size_t arg_count) {
    auto fail = [this](const std::string& message) -> uint32_t {
        // The first failure is kept, as later ones may only follow from it.
        if (service_error_.empty()) service_error_ = message;
        return 0;
    };
    auto need = [&](size_t count) { return arg_count >= count; };
    auto is_first = [&]() { return args[0] == first_element_; };
    // Zeroed on each call so that LastServiceDrawnBytes speaks of this service only, not of an
    // earlier draw.
    service_drawn_bytes_ = 0;
    switch (slot) {
    case SERVICE_QUERY_ELEMENTS:
        return need(1) ? static_cast<uint32_t>(elements_.size()) : fail("QueryElements without an element");
    case SERVICE_INSTALL_ELEMENTS:
        if (!need(2) || !is_first()) return fail("InstallElements must be given the gauge's background element");
        return InstallElements(args[0]);
    case SERVICE_INITIALIZE_ELEMENTS:
    case SERVICE_GENERATE_ELEMENTS:
    case SERVICE_KILL_ELEMENTS:
        if (!need(1) || !is_first()) return fail("element service " + std::to_string(slot) +
                                                 " must be given the gauge's background element");
        // From here Update and Draw are refused until the elements are installed again.
        if (slot == SERVICE_KILL_ELEMENTS) installed_ = false;
        return 1;
    case SERVICE_UPDATE_ELEMENTS:
        if (!need(1) || !is_first()) return fail("UpdateElements must be given the gauge's background element");
        return UpdateElements();
    case SERVICE_DRAW_ELEMENTS:
        if (!need(1) || !is_first()) return fail("DrawElements must be given the gauge's background element");
        DrawOrDefer();
        // Four bytes a pixel of the changed box: x 10 to 30 and y 5 to 15 give 4 x 20 x 10 = 800.
        // A deferred draw has touched no pixels yet and counts as 0.
        if (!defer_rendering_ && !last_drawn_.empty())
            service_drawn_bytes_ = 4ull * static_cast<uint64_t>(last_drawn_.x1 - last_drawn_.x0) *
                                   static_cast<uint64_t>(last_drawn_.y1 - last_drawn_.y0);
        return 1;
    case SERVICE_INSTALL_MOUSE_RECTS: {
        if (!need(3) || args[1] != header_) return fail("InstallMouseRects must be given the gauge's own header");
        // The emptiness test must come first, as it guards the read of record 0; it also means the
        // image records have to be known before mouse areas are accepted.
        if (image_records_.empty() || args[2] != image_records_[0] + 4)
            return fail("InstallMouseRects must be given the background's image record address plus 4");
        return InstallMouse(args[0]);
    }
    case SERVICE_REGISTER_MOUSE_RECTS:
    case SERVICE_UNREGISTER_MOUSE_RECTS:
        if (!need(2) || args[1] != header_) return fail("mouse service must be given the gauge's own header");
        // Only registering needs installed areas; unregistering is accepted without them.
        if (slot == SERVICE_REGISTER_MOUSE_RECTS && !mouse_.installed)
            return fail("RegisterMouseRects before InstallMouseRects");
        mouse_.registered = slot == SERVICE_REGISTER_MOUSE_RECTS;
        return 1;
    case SERVICE_BIND_VAR: {
        uint32_t id;
        // Reading the id is the test that the address can be a ModuleVar; the value itself is not
        // used here.
        if (!need(1) || !module_->ReadU32(args[0] + module_->layout().var_id, &id))
            return fail("BindVar given an address that is not a ModuleVar");
        // Bound once however often it is asked, and only so many: a module
        // that binds in a loop makes the host hold nothing more.
        if (std::find(bound_vars_.begin(), bound_vars_.end(), args[0]) != bound_vars_.end()) return 1;
        // Tested after the search for duplicates, so a gauge with a full list may still bind again
        // what it already holds; only a 257th different variable is refused.
        if (bound_vars_.size() >= kMaxBoundVars)
            return fail("BindVar: more than " + std::to_string(kMaxBoundVars) + " variables bound, the limit for a gauge");
        bound_vars_.push_back(args[0]);
        return 1;
    }
    case SERVICE_REFRESH_VAR:
        if (!need(1)) return fail("RefreshVar without a variable");
        return RefreshVar(args[0]);
    default:
        return fail("unsupported service slot " + std::to_string(slot));
    }
}

// Copies the host's present value into the module's variable, looked up by the id the record
// itself carries.
uint32_t Gauge::RefreshVar(ModuleAddress var) {
    const RecordLayout& L = module_->layout();
    uint32_t id;
    if (!module_->ReadU32(var + L.var_id, &id) || !module_->WriteDouble(var + L.var_value, state_->variables.Get(id))) {
        if (service_error_.empty()) service_error_ = "RefreshVar given an address that is not a ModuleVar";
        return 0;
    }
    return 1;
}

// The areas are checked against the background's size, so width_ and height_ must be known by now.
// The installed mark is set only after both checks pass, and RegisterMouseRects depends on it.
uint32_t Gauge::InstallMouse(ModuleAddress list) {
    std::string why;
    if (!ReadMouseList(*module_, list, &mouse_, &why) || !CheckMouseAreasInside(mouse_, width_, height_, &why)) {
        if (service_error_.empty()) service_error_ = why;
        return 0;
    }
    mouse_.installed = true;
    return 1;
}

uint32_t Gauge::UpdateElements() {
    if (!installed_) {
        if (service_error_.empty()) service_error_ = "UpdateElements before InstallElements";
        return 0;
    }
    // Top-first: an element that reads the angle of one drawn over it (the
    // Mach card reads the pointer disc) reads this update's angle.
    // Bottom-first: it reads the angle of the update before.
    if (state_->host.element_order == ElementOrder::kBottomFirst) {
        for (GaugeElement& e : elements_)
            if (!UpdateElement(e)) return 0;
        return 1;
    }
    // Testing before the decrement lets the unsigned index run from size - 1 to 0 without
    // wrapping, and an empty list is skipped.
    for (size_t i = elements_.size(); i-- > 0;)
        if (!UpdateElement(elements_[i])) return 0;
    return 1;
}

// Takes one element from its variable to what is shown. `e` must be an entry of elements_ itself,
// not a copy, because its index for the cost record comes from its address.
bool Gauge::UpdateElement(GaugeElement& e) {
    const FailureAction action = ActiveFailureAction(e, state_->failure_keys);
    e.hidden = action == FailureAction::kHide || e.concealed;
    e.pivot_at_image_centre = PivotsAtImageCentre(e, state_->host.card_pivot);
    // A held element keeps its last state and angle because nothing below runs. A hidden one goes
    // on, so its callback still runs and its values stay current.
    if (e.var == 0 || action == FailureAction::kHold) return true;
    const RecordLayout& L = module_->layout();
    // Written before the callback, which is handed this variable and must find the new value in
    // it.
    if (!module_->WriteDouble(e.var + L.var_value, state_->variables.Get(e.var_id))) {
        service_error_ = "cannot write the ModuleVar of an element";
        return false;
    }
    // The plain value stands when the element has no callback; otherwise the callback replaces it.
    double result = state_->variables.Get(e.var_id);
    if (e.callback != 0) {
        CallError call_error;
        const GaugeCost::Mark mark = count_costs_ ? cost_.Begin(module_->CostCount()) : GaugeCost::Mark();
        const bool called = module_->CallValueCallback(e.callback, e.var, &result, &call_error);
        if (count_costs_)
            cost_.EndCallback(mark, module_->CostCount(), static_cast<int>(&e - elements_.data()), e.resource_id,
                              ElementKindOf(e.type));
        if (!called) {
            service_error_ = "value callback of element " + std::to_string(e.resource_id) + ": " + call_error.message;
            return false;
        }
    }
    e.last_result = result;
    if (e.type == ELEMENT_ICON) {
        // Rounds to the nearest state and clamps to those that exist: with 4 states, 2.5 gives 3,
        // 7.2 gives 3 and -1 gives 0. NaN and infinity give 0, as they cannot be converted to an
        // integer.
        double k = std::isfinite(result) ? std::floor(result + 0.5) : 0.0;
        e.state = static_cast<uint32_t>(std::min(std::max(k, 0.0), static_cast<double>(e.state_count - 1)));
        return true;
    }
    // current_angle is in the host's measure and range; what is drawn is the
    // same direction as a rotation from east.
    e.current_angle = HostNeedleAngle(e.table, result, state_->host);
    e.angle = ScreenAngle(e.current_angle, state_->host.angle_zero);
    // The module gets the angle in the host's measure, not the screen rotation. Callbacks run
    // later in the same pass can read it, which is why the element order matters.
    if (!module_->WriteDouble(e.address + L.needle_current_angle, e.current_angle)) {
        service_error_ = "cannot write current_angle of a needle";
        return false;
    }
    return true;
}

// Compares the last part of the path, case included, with the gauge name plus ".gau": for a gauge
// named Mach, "panels/Old.gau" is compared as "Old.gau" with "Mach.gau" and gives a warning.
std::string Gauge::RenamedModuleWarning() const {
    const std::string& path = module_->path();
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string expected = name_ + ".gau";
    if (file == expected) return "";
    // The lamps open their warning sound through their own module handle,
    // found by this name.
    return file + ": the file name differs from the gauge name \"" + name_ + "\" (expected " + expected +
           "); a lamp renamed this way plays no sound";
}
