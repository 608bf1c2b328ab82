// What the loaded panel is, read once from its modules' own records: its
// gauges, their elements and kinds, the variables each module shows or
// binds, the failure keys and what each does, which element is a lamp, and
// which gauge owns each sound buffer. Every front end (info, check, the
// flight's events, the timeline, the preview) asks it; none guesses from a
// gauge's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/elements/element_vocabulary.h"
#include "host/gauge/gauge.h"

struct CatalogueElement {
    size_t index = 0;          // in drawing order, bottom first
    ElementKind kind = ElementKind::kUnknown;
    bool has_variable = false;
    uint32_t var_id = 0;       // the variable it shows, when it has one
    uint32_t state_count = 1;  // icons
    std::vector<FailureEntry> failures;
};

struct CatalogueGauge {
    std::string name;
    std::vector<CatalogueElement> elements;
    std::vector<uint32_t> reads;   // the variables its elements show, in id order
    std::vector<uint32_t> binds;   // the standalone variables it bound, in the order bound
    // The lamp's icon: a gauge whose moving parts are icons only (no needle)
    // is a lamp, and its first icon is what lights. -1 for any other gauge.
    int lamp = -1;
    std::vector<uint32_t> sound_buffers;  // the sound device's buffer ids it made, in order
};

// What raising a key does to one element.
struct FailureEffect {
    size_t gauge = 0, element = 0;
    ElementKind kind = ElementKind::kUnknown;
    FailureAction action = FailureAction::kNone;
};

// The gauge a sound buffer belongs to and its number among that gauge's
// buffers, from 1. gauge -1 for a buffer no gauge made at its start.
struct SoundOwner {
    int gauge = -1;
    size_t number = 0;
};

class PanelCatalogue {
public:
    // `sound_buffers[g]`: the buffers gauge g made when it was initialized.
    static PanelCatalogue Build(const std::vector<std::unique_ptr<Gauge>>& gauges,
                                const std::vector<std::vector<uint32_t>>& sound_buffers);

    const std::vector<CatalogueGauge>& gauges() const { return gauges_; }
    // Index of the gauge of that name, -1 when the panel has none.
    int GaugeIndex(const std::string& name) const;
    // Every variable an element shows or a module bound, in id order.
    const std::vector<uint32_t>& variables() const { return variables_; }
    // Every failure key some element reacts to, with what it does, by key.
    const std::map<uint32_t, std::vector<FailureEffect>>& failure_keys() const { return failure_keys_; }
    SoundOwner OwnerOf(uint32_t buffer) const;

    // What raising `key` does, counted by kind and action: "2 needles hold
    // where they were, icon hides"; only gauge `gauge`'s elements when it is
    // not -1. Empty when the key does nothing there.
    std::string FailureEffects(uint32_t key, int gauge = -1) const;

private:
    std::vector<CatalogueGauge> gauges_;
    std::vector<uint32_t> variables_;
    std::map<uint32_t, std::vector<FailureEffect>> failure_keys_;
};

// The one rule for "lit": the lamp's icon is drawn (not hidden) and shows a
// state other than 0. False for a gauge that is no lamp.
bool LampLit(const Gauge& gauge, const CatalogueGauge& entry);
