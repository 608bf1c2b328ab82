// What the live preview needs of a running panel. The preview server talks
// only to this interface; an adapter implements it on the host core, and the
// tests use a small fake. Calls come one at a time (the server serialises
// them), so an implementation needs no locking of its own.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/elements/host_choices.h"

// How the page's slider shows a variable, in the unit a pilot reads.
struct PreviewControl {
    double min = 0, max = 65535, step = 1;  // in the unit
    double scale = 1;         // value in the unit = raw value * scale
    std::string unit;         // the unit shown beside the slider
    int decimals = 0;         // digits shown after the point
};

// A host variable that a loaded module reads.
struct PreviewVariable {
    uint32_t id = 0;          // raw host variable id
    std::string name;         // short name used on the command line and in URLs
    std::string unit;         // unit of the raw value ("kt", "host units", ...)
    double value = 0;         // current raw value
    PreviewControl control;
};

// A rendered panel, RGBA 8 bits per channel, rows top to bottom, no padding.
struct PreviewFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // The rectangle the last Render wrote; a negative width for the whole
    // frame, as a panel that does not say leaves it.
    int changed_x = 0, changed_y = 0, changed_w = -1, changed_h = 0;
};

// A clickable area of a module, in panel pixels.
struct PreviewMouseArea {
    std::string gauge;        // gauge name of the module it belongs to
    int x = 0, y = 0, w = 0, h = 0;
    int32_t cursor = 0;       // host cursor identifier
    uint32_t help_id = 0;
    uint32_t event_id = 0;    // event sent on a click, 0 for none
};

// What a click at a point did.
struct PreviewClick {
    bool hit = false;
    PreviewMouseArea area;    // the area hit
    std::string effect;       // what the host made of the event, for the log
};

struct PreviewFailure {
    uint32_t key = 0;
    std::string name;
    bool raised = false;
};

enum class PreviewSoundKind { Started, Volume, Ended };

// Something a module did with its sound, in order.
struct PreviewSoundEvent {
    PreviewSoundKind kind = PreviewSoundKind::Started;
    uint32_t buffer_id = 0;   // the sound buffer it concerns
    int32_t volume = 0;       // hundredths of a decibel, 0 full, -10000 silent
    std::string gauge;        // the gauge that owns the buffer; empty when none does
};

// The samples of one sound buffer, as the module wrote them.
struct PreviewSound {
    uint32_t samples_per_second = 0;
    uint16_t channels = 0;
    uint16_t bits_per_sample = 0;
    std::vector<uint8_t> samples;
};

struct PreviewModule {
    std::string gauge;        // gauge name
    std::string path;         // file it was loaded from (watched for changes)
    int x = 0, y = 0;         // place on the panel
};

// One point of a needle's calibration table: the value and the bearing the
// needle points at for it, degrees clockwise from east.
struct PreviewCalibrationPoint {
    double value = 0;
    double angle = 0;
};

// One element of a module as the last update left it, for the inspector.
struct PreviewElement {
    size_t gauge_index = 0;   // module index on the panel
    size_t index = 0;         // element index in its module, bottom first
    std::string gauge;        // gauge name
    std::string kind;         // "needle", "icon" or "static image"
    std::string failure;      // what the failure in force does ("hides"); empty for none
    uint32_t resource_id = 0;
    uint32_t var_id = 0;      // the variable it shows; 0 for none
    double value = 0;         // what its value callback returned last
    double angle = 0;         // needles: the angle the host set, degrees clockwise from east
    uint32_t state = 0;       // icons: the state shown
    uint32_t state_count = 1;
    uint32_t failure_action = 0;  // the failure action in force: 0 none, 1 hold, 2 hide, 3 an unknown code
    bool shown = true;        // false when the viewer hid it from the preview
    bool drawn = false;       // whether it shows on the frame
    int x = 0, y = 0, w = 0, h = 0;       // panel pixels it covers when drawn
    int pivot_x = 0, pivot_y = 0;         // needles: the point it turns about, panel pixels
    std::vector<PreviewCalibrationPoint> table;
    // What its value callback cost in the gauge's last update, and the whole
    // gauge's cost then, in `cost_unit` ("instructions", or "ns" natively: a
    // timing that varies from run to run). `costed` false: the callback did
    // not run then (none, or held by a failure).
    bool costed = false;
    uint64_t cost = 0;
    uint64_t gauge_cost = 0;
    std::string cost_unit;
};

// A flight the panel can play: variables and failure keys over time.
struct PreviewScenario {
    std::string name;
    double duration = 0;      // seconds; 0 when the panel has no scenario
    std::vector<std::string> warnings;  // what reading it skipped (columns no gauge uses, say)
};

class PreviewPanel {
public:
    virtual ~PreviewPanel() = default;

    virtual std::vector<PreviewVariable> Variables() const = 0;
    // False when no loaded module uses a variable with that id.
    virtual bool SetVariable(uint32_t id, double value, std::string* error) = 0;

    // Advances panel time by `seconds` (sound playback), updates the gauges
    // and renders. Leaves `frame` untouched and returns false when the
    // picture did not change since the last call that returned true. Pass
    // the same `frame` every time: only the pixels that changed are written.
    virtual bool Render(double seconds, PreviewFrame* frame, std::string* error) = 0;

    virtual std::vector<PreviewMouseArea> MouseAreas() const = 0;
    virtual PreviewClick Click(int x, int y) = 0;

    virtual std::vector<PreviewFailure> Failures() const = 0;
    virtual bool SetFailure(uint32_t key, bool raised, std::string* error) = 0;

    // Moves the sound events since the last call out, oldest first.
    virtual std::vector<PreviewSoundEvent> TakeSoundEvents() = 0;
    virtual bool SoundSamples(uint32_t buffer_id, PreviewSound* sound) const = 0;

    virtual std::vector<PreviewModule> Modules() const = 0;
    // Kills, unloads, loads and installs module `index` again from its file,
    // initialises it and gives it back the variables. On failure the module
    // that was running stays, and `error` says why the new file was refused.
    virtual bool ReloadModule(size_t index, std::string* error) = 0;

    // The elements of every module, in drawing order, module by module.
    virtual std::vector<PreviewElement> Elements() const { return {}; }
    // Hides an element from this preview's frames, or shows it again; the
    // module is not told.
    virtual bool ShowElement(size_t gauge_index, size_t index, bool shown, std::string* error) {
        (void)gauge_index;
        (void)index;
        (void)shown;
        *error = "this panel has no elements to show or hide";
        return false;
    }

    // The layout file the panel was placed by; empty when none (one module,
    // or the built-in panel).
    virtual std::string LayoutFile() const { return ""; }
    // Reads the layout file again and opens the panel anew on it, keeping
    // the variables and failure keys. On failure the panel runs on as it was.
    virtual bool ReloadLayout(std::string* error) {
        *error = "this panel has no layout file";
        return false;
    }

    // The scenario player's side. A panel without scenarios keeps these.
    virtual PreviewScenario Scenario() const { return {}; }
    // Replaces the scenario with one read from CSV text. Called without the
    // panel's lock, so that reading a long log holds up no frame: the text is
    // read first, then `panel_lock` is taken to put the scenario in place.
    virtual bool LoadScenario(const std::string& csv, std::mutex& panel_lock, std::string* error) {
        (void)csv;
        (void)panel_lock;
        *error = "this panel plays no scenarios";
        return false;
    }
    // Puts the panel where the scenario stands at `seconds` from its start,
    // by the rule fly follows: with `start`, play starts there (a scrub, a
    // jump, a loop begun again); without, play moves on from the moment the
    // last call left it at, so the clicks and failure rows in between happen
    // and tracks that ended let their variables go.
    virtual bool ApplyScenario(double seconds, bool start, std::string* error) {
        (void)seconds;
        (void)start;
        *error = "this panel plays no scenarios";
        return false;
    }

    // The choices of the host the panel runs on (see host_choices.h).
    virtual HostChoices Host() const { return HostChoices(); }
    // Runs the panel on a host with other choices from now on; false with a
    // message when it cannot (a gauge that would not initialize again).
    virtual bool SetHost(const HostChoices& host, std::string* error) {
        (void)host;
        *error = "this panel runs on one host only";
        return false;
    }
};
