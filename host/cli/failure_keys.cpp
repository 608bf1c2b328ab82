#include "host/cli/failure_keys.h"

#include <map>

#include "panel/gauge_records.h"

namespace {

const char* ActionText(uint32_t action) {
    switch (action) {
    case 1: return "holds where it was";
    case 2: return "hides";
    default: return "does nothing known";
    }
}

}  // namespace

std::string FailureKeysOf(Panel& panel) {
    // key -> "GAUGE: N needles hold, ..." built from the records themselves.
    std::map<uint32_t, std::map<std::string, std::map<std::string, int>>> effects;
    for (const auto& gauge : panel.gauges()) {
        for (const GaugeElement& e : gauge->elements()) {
            const char* kind = e.type == ELEMENT_NEEDLE ? "needle" : e.type == ELEMENT_ICON ? "icon" : "image";
            for (const FailureEntry& f : e.failures)
                ++effects[f.key][gauge->name()][std::string(kind) + " " + ActionText(f.action)];
        }
    }
    if (effects.empty()) return "none of this panel's gauges reacts to a failure key";
    std::string text;
    for (const auto& [key, gauges] : effects) {
        text += (text.empty() ? "key " : "; key ") + std::to_string(key) + ":";
        for (const auto& [gauge, actions] : gauges) {
            text += " " + gauge;
            const char* separator = " ";
            for (const auto& [action, count] : actions) {
                text += separator + std::to_string(count) + " " + action;
                separator = ", ";
            }
        }
    }
    return text;
}

std::string BuiltInFailureKeyHelp() {
    return "failure keys (--fail KEY, or failure:KEY in a scenario) of the built-in modules:\n"
           "  key 3  TVK_speed.dial: airspeed pointer, Mach card and OFF flag hide (action 2)\n"
           "  key 6  TVK_speed.dial: airspeed pointer and Mach card hold where they were (action 1),\n"
           "         OFF flag hides (action 2)\n"
           "  TVK_lamp.press and TVK_lamp.overspd react to no failure key.\n"
           "  ('panelhost info MODULE' lists any module's keys and actions.)\n";
}
