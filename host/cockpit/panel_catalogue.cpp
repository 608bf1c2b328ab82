/*
 * Turns a panel's gauges into plain records in one pass, then answers lookups from those records.
 * Build makes one entry per gauge in the order given, and the gauge and element numbers stored in
 * the failure and sound results are positions in those lists. Lookups by name, buffer and failure
 * key read the stored entries only; LampLit goes back to the live gauge, because whether a lamp is
 * lit changes after Build.
 */
#include "host/cockpit/panel_catalogue.h"

#include <algorithm>
#include <set>

PanelCatalogue PanelCatalogue::Build(const std::vector<std::unique_ptr<Gauge>>& gauges,
                                     const std::vector<std::vector<uint32_t>>& sound_buffers) {
    PanelCatalogue catalogue;
    std::set<uint32_t> variables;
    for (size_t g = 0; g < gauges.size(); ++g) {
        Gauge& gauge = *gauges[g];
        CatalogueGauge entry;
        entry.name = gauge.name();
        // A set, so a variable shown by two elements is listed once, in id order.
        std::set<uint32_t> reads;
        bool needles = false;
        int first_icon = -1;
        for (size_t i = 0; i < gauge.elements().size(); ++i) {
            const GaugeElement& e = gauge.elements()[i];
            CatalogueElement element;
            element.index = i;
            element.kind = ElementKindOf(e.type);
            element.has_variable = e.var != 0;
            element.var_id = e.var_id;
            element.state_count = e.state_count;
            element.failures = e.failures;
            if (element.has_variable) reads.insert(e.var_id);
            needles |= element.kind == ElementKind::kNeedle;
            if (element.kind == ElementKind::kIcon && first_icon < 0) first_icon = static_cast<int>(i);
            for (const FailureEntry& f : e.failures)
                catalogue.failure_keys_[f.key].push_back({g, i, element.kind, FailureActionOf(f.action)});
            entry.elements.push_back(element);
        }
        // Decided after the loop because a needle may follow the icons: icons at 2 and 5 give lamp
        // 2, but a needle at 6 makes it -1.
        entry.lamp = needles ? -1 : first_icon;
        entry.reads.assign(reads.begin(), reads.end());
        const RecordLayout& layout = gauge.module().layout();
        for (ModuleAddress var : gauge.bound_vars()) {
            uint32_t id;
            // An id that cannot be read is left out, so positions in binds need not match those in
            // bound_vars().
            if (gauge.module().ReadU32(var + layout.var_id, &id)) entry.binds.push_back(id);
        }
        if (g < sound_buffers.size()) entry.sound_buffers = sound_buffers[g];
        variables.insert(entry.reads.begin(), entry.reads.end());
        variables.insert(entry.binds.begin(), entry.binds.end());
        // Moving hands over the entry's lists, so its ids must be merged into variables before
        // this.
        catalogue.gauges_.push_back(std::move(entry));
    }
    catalogue.variables_.assign(variables.begin(), variables.end());
    return catalogue;
}

int PanelCatalogue::GaugeIndex(const std::string& name) const {
    for (size_t g = 0; g < gauges_.size(); ++g)
        if (gauges_[g].name == name) return static_cast<int>(g);
    return -1;
}

SoundOwner PanelCatalogue::OwnerOf(uint32_t buffer) const {
    for (size_t g = 0; g < gauges_.size(); ++g) {
        const std::vector<uint32_t>& buffers = gauges_[g].sound_buffers;
        auto at = std::find(buffers.begin(), buffers.end(), buffer);
        // The position is counted from 0 and the number from 1, so the third buffer in the list is
        // number 3.
        if (at != buffers.end()) return {static_cast<int>(g), static_cast<size_t>(at - buffers.begin()) + 1};
    }
    return {};
}

std::string PanelCatalogue::FailureEffects(uint32_t key, int gauge) const {
    auto found = failure_keys_.find(key);
    if (found == failure_keys_.end()) return "";
    // Keyed by kind, then action, so the text follows that order whatever order the gauges come
    // in.
    std::map<std::pair<ElementKind, FailureAction>, int> counts;
    for (const FailureEffect& effect : found->second)
        if (gauge < 0 || effect.gauge == static_cast<size_t>(gauge)) ++counts[{effect.kind, effect.action}];
    std::string text;
    for (const auto& [what, count] : counts) {
        const FailureActionWords& words = WordsOf(what.second);
        text += (text.empty() ? "" : ", ") +
                (count == 1 ? std::string(ElementKindWord(what.first)) + " " + words.does
                            : std::to_string(count) + " " + ElementKindPlural(what.first) + " " + words.many_do);
    }
    return text;
}

bool LampLit(const Gauge& gauge, const CatalogueGauge& entry) {
    // The negative test comes first, as -1 cast to size_t would be a huge index.
    if (entry.lamp < 0 || static_cast<size_t>(entry.lamp) >= gauge.elements().size()) return false;
    const GaugeElement& icon = gauge.elements()[static_cast<size_t>(entry.lamp)];
    return !icon.hidden && icon.state != 0;
}
