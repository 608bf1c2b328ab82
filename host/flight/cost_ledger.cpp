/*
 * Adds up each gauge's call costs step by step, then copies the statistics into rows and lays
 * those out as text. Entries are matched to gauges by index, so the panel's gauge order must stay
 * the same between calls to Record.
 */
#include "host/flight/cost_ledger.h"

#include <cstdio>

namespace {

CostRow RowOf(const std::string& name, const CostStats& stats) {
    return {name, stats.count(), stats.min(), stats.Median(), stats.max(), stats.total()};
}

}  // namespace

void CostLedger::Record(const Panel& panel) {
    const auto& gauges = panel.gauges();
    if (gauges_.size() != gauges.size()) gauges_.resize(gauges.size());
    for (size_t i = 0; i < gauges.size(); ++i) {
        const Gauge& gauge = *gauges[i];
        Entry& entry = gauges_[i];
        // An empty name marks an entry not yet filled in, as resize leaves it.
        if (entry.gauge.empty()) {
            entry.gauge = gauge.name();
            entry.unit = gauge.module().cost_unit();
        }
        // Added on every step, even at zero cost, so its count is the steps recorded, while a
        // routine counts only the steps in which it ran.
        entry.whole.Add(gauge.cost().total());
        for (const CallCost& call : gauge.cost().calls()) {
            if (call.calls == 0) continue;
            auto at = entry.routines.begin();
            while (at != entry.routines.end() && at->first != call.name) ++at;
            // Appending keeps the order of first run. The iterator is taken from insert because
            // growing the vector invalidates the old one.
            if (at == entry.routines.end()) at = entry.routines.insert(at, {call.name, CostStats()});
            at->second.Add(call.amount);
        }
    }
}

std::vector<GaugeCostRows> CostLedger::Rows() const {
    std::vector<GaugeCostRows> rows;
    for (const Entry& entry : gauges_) {
        GaugeCostRows gauge{entry.gauge, entry.unit, RowOf("whole update", entry.whole), {}};
        for (const auto& [name, stats] : entry.routines) gauge.routines.push_back(RowOf(name, stats));
        rows.push_back(gauge);
    }
    return rows;
}

std::string CostUnitWords(CostUnit unit) {
    return unit == CostUnit::kInstructions ? "instructions" : "ns (timing, varies from run to run)";
}

std::string CostTables(const std::vector<GaugeCostRows>& gauges) {
    std::string text;
    char line[256];
    for (const GaugeCostRows& g : gauges) {
        text += "cost of " + g.gauge + " per update, in " + CostUnitWords(g.unit) + ":\n";
        std::snprintf(line, sizeof line, "  %-26s %8s %10s %10s %10s %14s\n", "", "updates", "min", "median", "max",
                      "total");
        text += line;
        auto add = [&](const CostRow& r) {
            // Column widths repeat those of the heading line, so change both together.
            std::snprintf(line, sizeof line, "  %-26s %8llu %10llu %10llu %10llu %14llu\n", r.routine.c_str(),
                          static_cast<unsigned long long>(r.updates), static_cast<unsigned long long>(r.min),
                          static_cast<unsigned long long>(r.median), static_cast<unsigned long long>(r.max),
                          static_cast<unsigned long long>(r.total));
            text += line;
        };
        for (const CostRow& r : g.routines) add(r);
        // The whole's median is taken over steps and need not equal the sum of the routines'
        // medians above it.
        add(g.whole);
    }
    return text;
}
