/*
 * Runs a panel on private copies of its gauge modules, so that changing a file does not touch what
 * is running, and turns the panel's state into plain records and RGBA pixels for the page. layout_
 * keeps the user's paths and running_ the copy for the same index, which lets messages be
 * translated back. Render conceals elements, moves the sound on, steps the panel and converts what
 * changed. When a reload or a new host loses the panel, its variables and failure keys are carried
 * to one reopened on the last good copies. panel_ is null if that reopening fails, until a later
 * one succeeds.
 */
#include "host/preview/host_preview_panel.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "host/cockpit/variable_names.h"
#include "host/preview/argb_to_rgba.h"
#include "host/drawing/element_drawing.h"
#include "host/flight/scenario_player.h"
#include "panel/gauge_records.h"
#include "host/preview/copies_folder.h"
#include "platform/sound_device.h"
#include "encoding/hex_text.h"

namespace {

// Messages name the user's file, not the private copy the panel runs.
std::string NameUserFiles(std::string message, const std::vector<std::string>& copies, const PanelLayout& layout) {
    // A copy and its gauge share an index. The text is searched again after each replacement, so
    // several mentions of one copy are all renamed.
    for (size_t i = 0; i < copies.size() && i < layout.gauges.size(); ++i) {
        for (size_t at; (at = message.find(copies[i])) != std::string::npos;) {
            message.replace(at, copies[i].size(), layout.gauges[i].path);
        }
    }
    return message;
}

}  // namespace

std::unique_ptr<HostPreviewPanel> HostPreviewPanel::Open(const PanelLayout& layout, BackendChoice backend,
                                                         std::string* error, const std::string& layout_file,
                                                         const HostChoices& host) {
    std::unique_ptr<HostPreviewPanel> preview(new HostPreviewPanel());
    preview->layout_ = layout;
    preview->host_ = host;
    preview->layout_file_ = layout_file;
    preview->backend_ = backend;
    preview->copies_dir_ = MakeCopiesFolder();
    if (preview->copies_dir_.empty()) {
        *error = "cannot make a folder for the module copies in /tmp";
        return nullptr;
    }
    for (const GaugePlacement& place : layout.gauges) {
        std::string copy;
        // Returning here destroys the half-made preview, whose destructor removes the folder with
        // the copies made so far.
        if (!preview->CopyAside(place.path, &copy, error)) return nullptr;
        preview->running_.push_back(copy);
    }
    preview->panel_ = preview->OpenCopies(preview->running_, error);
    if (!preview->panel_) return nullptr;
    return preview;
}

HostPreviewPanel::~HostPreviewPanel() {
    // The panel closes before the folder is removed, because its modules were loaded from the
    // files in it.
    panel_.reset();
    std::error_code ignored;
    if (!copies_dir_.empty()) std::filesystem::remove_all(copies_dir_, ignored);
}

// Each copy goes into a folder of its own under its own file name, which the
// module uses to find its resources.
bool HostPreviewPanel::CopyAside(const std::string& path, std::string* copy, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code code;
    if (!fs::is_regular_file(path, code)) {
        *error = path + ": not a file (expected a gauge module, NAME.gau)";
        return false;
    }
    // The number only grows, so copying the same file again at a reload gets a new folder and
    // cannot overwrite the copy that is still running.
    const fs::path folder = fs::path(copies_dir_) / std::to_string(++copy_count_);
    fs::create_directories(folder, code);
    const fs::path target = folder / fs::path(path).filename();
    // A failure to create the folder is still in code here and is reported by the same message as
    // a failed copy.
    if (code || !fs::copy_file(path, target, fs::copy_options::overwrite_existing, code)) {
        *error = path + ": cannot copy it for the preview (" + code.message() + ")";
        return false;
    }
    *copy = target.string();
    return true;
}

std::unique_ptr<Panel> HostPreviewPanel::OpenCopies(const std::vector<std::string>& copies,
                                                    std::string* error) const {
    // Only the paths are swapped; places and event actions come from layout_. There must be no
    // more copies than layout_ has gauges, so a caller with a new layout sets layout_ first.
    PanelLayout layout = layout_;
    for (size_t i = 0; i < copies.size(); ++i) layout.gauges[i].path = copies[i];
    std::unique_ptr<Panel> panel = Panel::Open(layout, backend_, error, host_);
    if (!panel) *error = NameUserFiles(*error, copies, layout_);
    // A gauge that fails while running is shown as failed; the rest run on.
    else panel->KeepGoingPastFailedGauges();
    return panel;
}

std::vector<PreviewVariable> HostPreviewPanel::Variables() const {
    std::vector<PreviewVariable> variables;
    if (!panel_) return variables;
    for (uint32_t id : panel_->catalogue().variables()) {
        PreviewVariable variable;
        variable.id = id;
        variable.name = IdText(id);  // one the variable table does not name
        variable.unit = "raw";
        if (const NamedVariable* named = FindVariable(id)) {
            variable.name = named->name;
            // The value goes out raw, so the variable's own unit fits only when one unit equals
            // one raw step. With a raw_per_unit of 256, a raw 512 labelled with that unit would
            // read 256 times too high.
            variable.unit = named->raw_per_unit == 1.0 ? named->unit : "host units";
        }
        const VariableControl control = ControlForVariable(id);
        variable.control = {control.min, control.max, control.step, control.scale, control.unit, control.decimals};
        variable.value = panel_->state().variables.Get(id);
        variables.push_back(variable);
    }
    return variables;
}

bool HostPreviewPanel::SetVariable(uint32_t id, double value, std::string* error) {
    // The value is looked at only once the id has passed, so error holds one problem at a time and
    // the variable stays as it was unless both checks find nothing.
    std::vector<uint32_t> used;
    for (const PreviewVariable& variable : Variables()) used.push_back(variable.id);
    *error = UnusedIdProblem(id, used);
    if (error->empty()) *error = ValueProblem(id, value, false);  // the page sends raw host units
    if (!error->empty()) return false;
    panel_->variables().Set(id, value);
    return true;
}

// True means that frame has new pixels. False comes from a missing panel, a failed step or a
// picture that did not change. error can be filled in any of these cases, even beside true, when
// single gauges failed and the rest ran on; it is not cleared here.
bool HostPreviewPanel::Render(double seconds, PreviewFrame* frame, std::string* error) {
    if (!panel_) {
        *error = "no panel is loaded";
        return false;
    }
    for (size_t g = 0; g < panel_->gauges().size(); ++g) {
        std::vector<GaugeElement>& elements = panel_->gauges()[g]->elements();
        // The flags are written again before each step, so the elements of a gauge swapped in
        // since the last picture follow the concealed set too.
        for (size_t i = 0; i < elements.size(); ++i) elements[i].concealed = concealed_.count({g, i}) > 0;
    }
    // With zero or negative seconds the sound stays where it is, so a picture can be drawn again
    // without playing on.
    if (seconds > 0) {
        const size_t samples = sound_clock_.Advance(seconds);
        if (samples > 0) SoundDeviceRender(nullptr, samples, sound_clock_.rate());
    }
    if (!panel_->Step()) {
        *error = NameUserFiles(panel_->error(), running_, layout_);
        return false;
    }
    const std::string failed = panel_->FailedGauges();
    if (!failed.empty()) *error = NameUserFiles(failed, running_, layout_);
    // A pending full redraw goes on even when the panel itself reports no change, since the
    // caller's frame may still show an older panel.
    if (panel_->changed().empty() && !redraw_all_) return false;
    cairo_surface_t* surface = panel_->frame();
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Only the area the panel redrew is converted, unless the frame is new
    // or of another size.
    PixelBox box = panel_->changed();
    // When the size matches, pixels outside the box are left as they are. The caller must
    // therefore pass in the frame that was filled last, or old and new areas would not belong
    // together.
    if (redraw_all_ || frame->width != width || frame->height != height) {
        box = {0, 0, width, height};
        frame->width = width;
        frame->height = height;
        frame->rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
    // Cleared only after the step has succeeded, so a failed step leaves the full redraw waiting
    // for the next call.
    redraw_all_ = false;
    // x1 and y1 lie just past the box. A box from x = -3 to 12 is cut to 0 to 12 and gives a width
    // of 12; one wholly outside gives a width or height of 0 and no rows or pixels to convert.
    box = {std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, width), std::min(box.y1, height)};
    frame->changed_x = box.x0;
    frame->changed_y = box.y0;
    frame->changed_w = std::max(box.x1 - box.x0, 0);
    frame->changed_h = std::max(box.y1 - box.y0, 0);
    for (int y = box.y0; y < box.y1; ++y) {
        // Source rows are a stride apart, which cairo may make wider than the pixels need, while
        // the output is packed: at a width of 100, pixel 5 of row 2 goes to byte (200 + 5) * 4 =
        // 820.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* out = frame->rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + box.x0) * 4;
        ArgbToRgba(row + box.x0, out, box.x1 - box.x0);
    }
    return true;
}

std::vector<PreviewElement> HostPreviewPanel::Elements() const {
    std::vector<PreviewElement> out;
    if (!panel_) return out;
    const std::vector<uint32_t>& keys = panel_->state().failure_keys;
    for (size_t g = 0; g < panel_->gauges().size(); ++g) {
        const Gauge& gauge = *panel_->gauges()[g];
        // The panel's gauges, its catalogue and its layout are all indexed by g, and the elements
        // of a gauge and its catalogue entry by i; the three must stay in step.
        const CatalogueGauge& entry = panel_->catalogue().gauges()[g];
        const GaugePlacement& place = panel_->layout().gauges[g];
        for (size_t i = 0; i < gauge.elements().size(); ++i) {
            const GaugeElement& e = gauge.elements()[i];
            PreviewElement item;
            item.gauge_index = g;
            item.index = i;
            item.gauge = gauge.name();
            item.kind = ElementKindWord(entry.elements[i].kind);
            item.resource_id = e.resource_id;
            // An element without a variable reports id 0, whatever its var_id holds.
            item.var_id = e.var != 0 ? e.var_id : 0;
            item.value = e.last_result;
            item.angle = e.angle;
            item.state = e.state;
            item.state_count = e.state_count;
            const FailureAction failure = ActiveFailureAction(e, keys);
            item.failure_action = static_cast<uint32_t>(failure);
            item.failure = failure == FailureAction::kNone ? "" : WordsOf(failure).does;
            item.shown = concealed_.count({g, i}) == 0;
            // An element with an empty box keeps the default rectangle and is marked as not drawn,
            // but its pivot is filled in all the same.
            const PixelBox box = ElementBox(e);
            item.drawn = !box.empty();
            if (item.drawn) {
                // Boxes are relative to their gauge. In a gauge placed at x = 200, a box from 10
                // to 35 is reported at x = 210 with a width of 25.
                item.x = place.x + box.x0;
                item.y = place.y + box.y0;
                item.w = box.x1 - box.x0;
                item.h = box.y1 - box.y0;
            }
            item.pivot_x = place.x + e.position_x;
            item.pivot_y = place.y + e.position_y;
            for (const CalibrationPoint& point : e.table) item.table.push_back({point.value, point.angle});
            // An element that no counted call belongs to is left without costed set, which tells
            // "not measured" from a cost of zero. Should several calls match, the last one counts.
            for (const CallCost& call : gauge.cost().calls())
                if (call.element == static_cast<int>(i) && call.calls > 0) item.costed = true, item.cost = call.amount;
            // This is the total of the whole gauge, repeated on each of its elements, so it must
            // not be added up over them.
            item.gauge_cost = gauge.cost().total();
            item.cost_unit = gauge.module().cost_unit() == CostUnit::kInstructions ? "instructions" : "ns";
            out.push_back(item);
        }
    }
    return out;
}

bool HostPreviewPanel::ShowElement(size_t gauge_index, size_t index, bool shown, std::string* error) {
    // The order matters: the gauge index is checked before that gauge is asked for its elements.
    if (!panel_ || gauge_index >= panel_->gauges().size() ||
        index >= panel_->gauges()[gauge_index]->elements().size()) {
        *error = "no element " + std::to_string(gauge_index) + "/" + std::to_string(index) +
                 "; see /api/elements for the elements of each module";
        return false;
    }
    // Concealing twice or showing what is already shown changes nothing, as the set holds each
    // pair once. The element itself follows at the next Render, which copies the set onto the
    // elements.
    if (shown) concealed_.erase({gauge_index, index});
    else concealed_.insert({gauge_index, index});
    return true;
}

std::vector<PreviewMouseArea> HostPreviewPanel::MouseAreas() const {
    std::vector<PreviewMouseArea> areas;
    if (!panel_) return areas;
    for (size_t i = 0; i < panel_->gauges().size(); ++i) {
        const Gauge& gauge = *panel_->gauges()[i];
        const GaugePlacement& place = panel_->layout().gauges[i];
        for (const MouseArea& child : gauge.mouse().children) {
            // Areas are relative to their gauge, so its place is added to give panel coordinates,
            // the same ones that Click takes.
            areas.push_back({gauge.name(), place.x + child.x, place.y + child.y, child.w, child.h, child.cursor,
                             child.help_id, child.event_id});
        }
    }
    return areas;
}

PreviewClick HostPreviewPanel::Click(int x, int y) {
    PreviewClick result;
    if (!panel_) return result;
    const PanelClick click = panel_->Click(x, y);
    // Both tests come before any indexing: a click can miss every gauge, or land on one outside
    // its mouse areas.
    if (click.gauge < 0 || !click.hit.in_area) return result;
    const Gauge& gauge = *panel_->gauges()[static_cast<size_t>(click.gauge)];
    const GaugePlacement& place = panel_->layout().gauges[static_cast<size_t>(click.gauge)];
    const MouseArea& area = gauge.mouse().children[static_cast<size_t>(click.hit.area)];
    result.hit = true;
    result.area = {gauge.name(), place.x + area.x, place.y + area.y, area.w, area.h, click.hit.cursor,
                   click.hit.help_id, click.hit.event_id};
    if (click.changed_variable) {
        // at() throws for an event without an action, so this relies on changed_variable being set
        // only for events the layout lists.
        const EventAction& action = panel_->layout().events.at(click.hit.event_id);
        char text[96];
        std::snprintf(text, sizeof text, "variable %s now %g", HexText(action.var_id).c_str(),
                      panel_->state().variables.Get(action.var_id));
        result.effect = text;
    } else {
        result.effect = "no host action for this event";
    }
    return result;
}

std::vector<PreviewFailure> HostPreviewPanel::Failures() const {
    std::vector<PreviewFailure> failures;
    if (!panel_) return failures;
    const std::vector<uint32_t>& raised = panel_->state().failure_keys;
    const PanelCatalogue& catalogue = panel_->catalogue();
    // The catalogue decides what is listed: each of its keys appears, raised or not, and a raised
    // key that it does not hold is left out.
    for (const auto& [key, effects] : catalogue.failure_keys()) {
        failures.push_back({key, "key " + std::to_string(key) + ": " + catalogue.FailureEffects(key),
                            std::find(raised.begin(), raised.end(), key) != raised.end()});
    }
    return failures;
}

bool HostPreviewPanel::SetFailure(uint32_t key, bool raised, std::string* error) {
    // Searching the list also covers a missing panel: the list is then empty and the key is
    // refused before panel_ is used.
    for (const PreviewFailure& failure : Failures()) {
        if (failure.key != key) continue;
        panel_->SetFailure(key, raised);
        return true;
    }
    *error = "no failure key " + std::to_string(key) + " in the loaded modules";
    return false;
}

std::vector<PreviewSoundEvent> HostPreviewPanel::TakeSoundEvents() {
    std::vector<PreviewSoundEvent> out;
    for (const SoundEvent& event : TakeHeardSoundEvents()) {
        // Whatever is neither a start nor a volume change is passed on as an end.
        const PreviewSoundKind kind = event.kind == SOUND_EVENT_PLAY_STARTED ? PreviewSoundKind::Started
                                      : event.kind == SOUND_EVENT_VOLUME_SET ? PreviewSoundKind::Volume
                                                                             : PreviewSoundKind::Ended;
        // Without a panel a default SoundOwner stands in. Its gauge must be below 0, because a
        // gauge of 0 or more makes the next step read the panel's catalogue.
        const SoundOwner owner = panel_ ? panel_->catalogue().OwnerOf(event.buffer_id) : SoundOwner{};
        out.push_back({kind, event.buffer_id, event.volume,
                       owner.gauge >= 0 ? panel_->catalogue().gauges()[static_cast<size_t>(owner.gauge)].name : ""});
    }
    return out;
}

bool HostPreviewPanel::SoundSamples(uint32_t buffer_id, PreviewSound* sound) const {
    SoundBufferInfo info;
    // The index runs until the device has no buffer for it. A primary buffer is passed over even
    // when its id matches.
    for (size_t i = 0; SoundDeviceBufferInfo(i, &info); ++i) {
        if (info.id != buffer_id || info.primary) continue;
        sound->samples_per_second = info.samples_per_second;
        sound->channels = info.channels;
        sound->bits_per_sample = info.bits_per_sample;
        sound->samples.resize(info.size);
        // The block is first made large enough for the whole buffer, then cut to the number of
        // bytes the device really copied.
        sound->samples.resize(SoundDeviceBufferSamples(buffer_id, sound->samples.data(), info.size));
        return true;
    }
    return false;
}

// A module's file as the module list shows it: "gauges/../x.gau" as the
// file it names, with symbolic links followed.
static std::string ShownModulePath(const std::string& path) {
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist, so a module that is just being
    // rebuilt still gets a name. If it fails, dots are resolved in the text alone, without
    // following links.
    std::filesystem::path shown = std::filesystem::weakly_canonical(path, error);
    if (error) shown = std::filesystem::path(path).lexically_normal();
    return shown.string();
}

std::vector<PreviewModule> HostPreviewPanel::Modules() const {
    std::vector<PreviewModule> modules;
    for (size_t i = 0; i < layout_.gauges.size(); ++i) {
        const GaugePlacement& place = layout_.gauges[i];
        // The list follows layout_, so it is complete even with no panel loaded. Until a gauge can
        // give its own name the file's stem serves: "gauges/alt.gau" is shown as "alt".
        std::string name = std::filesystem::path(place.path).stem().string();
        if (panel_ && i < panel_->gauges().size()) name = panel_->gauges()[i]->name();
        modules.push_back({name, ShownModulePath(place.path), place.x, place.y});
    }
    return modules;
}

// Only the changed gauge is swapped, in place; the others run on and every
// variable and failure key stays. The panel runs a fresh copy of the file,
// so a broken file is refused while the last good copy runs again.
bool HostPreviewPanel::ReloadModule(size_t index, std::string* error) {
    if (index >= layout_.gauges.size()) {
        *error = "no module " + std::to_string(index);
        return false;
    }
    std::string copy;
    if (!CopyAside(layout_.gauges[index].path, &copy, error)) return false;
    std::error_code ignored;
    // Set before the swap, so the next picture is converted whole whether the new gauge came in or
    // the old one was loaded again.
    redraw_all_ = true;
    std::string why;
    if (panel_ && panel_->ReplaceGauge(index, copy, &why)) {
        // The old copy goes only after the swap has succeeded, as until then it is what the panel
        // falls back on. Its whole folder can go, since each copy has one to itself.
        std::filesystem::remove_all(std::filesystem::path(running_[index]).parent_path(), ignored);
        running_[index] = copy;
        return true;
    }
    std::filesystem::remove_all(std::filesystem::path(copy).parent_path(), ignored);
    // The message may name the copy that was just refused, which running_ does not list, so it is
    // translated with that copy put in its place.
    std::vector<std::string> copies = running_;
    copies[index] = copy;
    *error = panel_ ? NameUserFiles(why, copies, layout_) : "no panel is loaded";
    // A refusal that left the panel working ends here. A lost panel goes on to be reopened, and so
    // does one that was already missing, which gives each reload a chance to bring it back.
    if (panel_ && !panel_->lost()) return false;
    // Not even the last good copy would load again in place: open the whole
    // panel afresh on the last good copies, as at start.
    const HostVariables variables = panel_ ? panel_->state().variables : HostVariables();
    // Both are copied out because they live in the panel's state, which the reset destroys.
    const std::vector<uint32_t> failures = panel_ ? panel_->state().failure_keys : std::vector<uint32_t>();
    panel_.reset();
    std::string again;
    if (!Reopen(running_, variables, failures, &again))
        *error += "; the last good modules failed to open again too: " + again;
    // False even when the last good panel is back: the new file is not running, and error says
    // why.
    return false;
}

bool HostPreviewPanel::Reopen(const std::vector<std::string>& copies, const HostVariables& variables,
                              const std::vector<uint32_t>& failures, std::string* error) {
    // A failed opening leaves panel_ null, so callers close the old panel and save its variables
    // and failures before they come here.
    panel_ = OpenCopies(copies, error);
    if (!panel_) return false;
    redraw_all_ = true;
    // The fresh panel starts with its own values; the saved ones are put back before its first
    // step, so the next picture goes on from the old state.
    for (const auto& value : variables.all()) panel_->variables().Set(value.first, value.second);
    for (uint32_t key : failures) panel_->SetFailure(key, true);
    return true;
}

// The whole panel opens again on fresh copies, placed by the new layout;
// the old panel closes first, since a module finds its resources by file
// name and two copies of one module must not be loaded at once.
bool HostPreviewPanel::ReloadLayout(std::string* error) {
    if (layout_file_.empty()) {
        *error = "the panel was not placed by a layout file";
        return false;
    }
    PanelLayout fresh;
    // Read into a separate layout, so a file that cannot be read leaves the running panel and its
    // layout untouched.
    if (!ReadLayoutFile(layout_file_, &fresh, error)) return false;
    const PanelLayout old_layout = layout_;
    const std::vector<std::string> old_copies = running_;
    std::vector<std::string> copies;
    // Reopen builds the panel from layout_, so the new layout must be in place before it; both
    // ways out on failure put the old one back.
    layout_ = fresh;
    for (const GaugePlacement& place : fresh.gauges) {
        std::string copy;
        if (!CopyAside(place.path, &copy, error)) {
            layout_ = old_layout;
            return false;
        }
        copies.push_back(copy);
    }
    const HostVariables variables = panel_ ? panel_->state().variables : HostVariables();
    const std::vector<uint32_t> failures = panel_ ? panel_->state().failure_keys : std::vector<uint32_t>();
    panel_.reset();
    std::error_code ignored;
    if (Reopen(copies, variables, failures, error)) {
        // The old copies are kept until the new panel has opened, because the way back below needs
        // them.
        for (const std::string& copy : old_copies)
            std::filesystem::remove_all(std::filesystem::path(copy).parent_path(), ignored);
        running_ = copies;
        concealed_.clear();  // element numbers belong to the old panel
        return true;
    }
    for (const std::string& copy : copies) std::filesystem::remove_all(std::filesystem::path(copy).parent_path(), ignored);
    // The old layout returns before the old copies are reopened, since the two are paired by index
    // and the new one may hold other gauges or fewer.
    layout_ = old_layout;
    std::string again;
    if (!Reopen(old_copies, variables, failures, &again))
        *error += "; the last good panel failed to open again too: " + again;
    return false;
}

PreviewScenario HostPreviewPanel::Scenario() const { return {scenario_.name, scenario_.duration, scenario_.warnings}; }

bool HostPreviewPanel::UsesLoadedVariables(const ::Scenario& scenario, std::string* error) const {
    // The scenario is accepted unchecked here; nothing in this class checks it again when a panel
    // opens.
    if (!panel_) return true;  // checked against the panel once one opens
    *error = UnusedVariableProblem(scenario, panel_->catalogue().variables());
    return error->empty();
}

bool HostPreviewPanel::LoadScenario(const std::string& csv, std::mutex& panel_lock, std::string* error) {
    ::Scenario loaded;
    if (!ParseScenario(csv, "scenario", &loaded, error) || !UsesLoadedVariables(loaded, error)) return false;
    // Reading the text and checking it come before the lock, so a long scenario does not hold up
    // the panel; only the exchange happens under it.
    std::lock_guard<std::mutex> hold(panel_lock);
    scenario_ = std::move(loaded);
    // With no earlier moment to go on from, the next ApplyScenario starts the new scenario afresh.
    played_to_.reset();
    return true;
}

bool HostPreviewPanel::LoadScenarioFile(const std::string& path, std::vector<std::string>* messages,
                                        std::string* error) {
    ::Scenario loaded;
    // No lock is taken here, unlike in LoadScenario, so the caller must keep other threads off the
    // scenario meanwhile. On failure the messages and the loaded scenario stay as they were.
    if (!ReadScenarioFile(path, ScenarioReading(), &loaded, error) || !UsesLoadedVariables(loaded, error))
        return false;
    messages->clear();
    for (const std::string& note : loaded.notes) messages->push_back("note: " + note);
    for (const std::string& warning : loaded.warnings) messages->push_back("warning: " + warning);
    scenario_ = loaded;
    played_to_.reset();
    return true;
}

bool HostPreviewPanel::ApplyScenario(double seconds, bool start, std::string* error) {
    if (!panel_) {
        *error = "no panel is loaded";
        return false;
    }
    // Moving on from a later moment is a jump back: play starts there anew.
    std::optional<double> previous = played_to_;
    // After 5.0 seconds, a call for 5.1 passes on 5.0 as the previous moment; a call for 2.0, or
    // one with start set, passes on none. The same moment again is not a jump back.
    if (start || (previous && *previous > seconds)) previous.reset();
    ApplyScenarioState(*panel_, ScenarioStateAt(scenario_, seconds, previous));
    played_to_ = seconds;
    return true;
}

// Choices read at each update take effect at the next frame; a new window
// or sound device initializes the gauges again in place. Should a gauge not
// load again, the whole panel opens afresh on the new host, as a failed
// reload does.
bool HostPreviewPanel::SetHost(const HostChoices& host, std::string* error) {
    // Stored first because OpenCopies reads host_: a reopening, here or at a later reload, then
    // runs on the new choices, even if this call fails.
    host_ = host;
    if (!panel_) return true;  // the next panel opened runs on it
    redraw_all_ = true;
    std::string why;
    if (panel_->SetHostChoices(host, &why)) return true;
    *error = NameUserFiles(why, running_, layout_);
    if (!panel_->lost()) return false;
    // Copied before the reset, since the panel owns them; Reopen gives them to its successor.
    const HostVariables variables = panel_->state().variables;
    const std::vector<uint32_t> failures = panel_->state().failure_keys;
    panel_.reset();
    std::string again;
    if (!Reopen(running_, variables, failures, &again)) *error += "; the panel failed to open again too: " + again;
    // False even when the panel opened again: error still tells why the change could not be made
    // in place.
    return false;
}

std::vector<std::string> HostPreviewPanel::Warnings() const {
    return panel_ ? panel_->Warnings() : std::vector<std::string>();
}
