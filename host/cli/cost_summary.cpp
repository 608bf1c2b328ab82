/*
 * Turns the cost rows of a flight into one JSON object, each gauge with its whole figures and then
 * its routines.
 */
#include "host/cli/cost_summary.h"

#include <string>

namespace {

nlohmann::json Figures(const CostRow& r) {
    return {{"updates", r.updates}, {"min", r.min}, {"median", r.median}, {"max", r.max}, {"total", r.total}};
}

}  // namespace

nlohmann::json CostJson(const std::vector<GaugeCostRows>& gauges) {
    std::string unit;
    nlohmann::json list = nlohmann::json::array();
    for (const GaugeCostRows& g : gauges) {
        const std::string words = CostUnitWords(g.unit);
        // Once "mixed", the unit stays so, since no later gauge's words equal it: units a, b, a
        // give a, mixed, mixed.
        unit = unit.empty() || unit == words ? words : "mixed";
        nlohmann::json routines = nlohmann::json::array();
        for (const CostRow& r : g.routines) {
            nlohmann::json routine = {{"routine", r.routine}};
            routine.update(Figures(r));
            routines.push_back(routine);
        }
        nlohmann::json gauge = {{"gauge", g.gauge}, {"unit", words}};
        gauge.update(Figures(g.whole));
        gauge["routines"] = routines;
        list.push_back(gauge);
    }
    // A panel without gauges leaves the unit empty, and instructions are named instead.
    return {{"unit", unit.empty() ? CostUnitWords(CostUnit::kInstructions) : unit}, {"gauges", list}};
}
