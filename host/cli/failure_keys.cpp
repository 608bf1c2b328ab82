/*
 * Puts failure keys into words, either from an opened panel's catalogue or, for the help, from a
 * fixed text that needs no panel.
 */
#include "host/cli/failure_keys.h"

#include "host/cockpit/panel_catalogue.h"
#include "host/elements/element_vocabulary.h"

std::string FailureKeysOf(Panel& panel) {
    const PanelCatalogue& catalogue = panel.catalogue();
    if (catalogue.failure_keys().empty()) return "none of this panel's gauges reacts to a failure key";
    std::string text;
    for (const auto& [key, effects] : catalogue.failure_keys()) {
        text += (text.empty() ? "key " : "; key ") + std::to_string(key) + ":";
        // Goes through the gauges for each key and skips those it does not affect, giving text
        // such as "key 3: A does this; key 6: B does that".
        for (size_t g = 0; g < catalogue.gauges().size(); ++g) {
            const std::string does = catalogue.FailureEffects(key, static_cast<int>(g));
            if (!does.empty()) text += " " + catalogue.gauges()[g].name + " " + does;
        }
    }
    return text;
}

std::string BuiltInFailureKeyHelp() {
    // The built-in modules are not loaded for the help: their keys are known
    // here, their words come from the one vocabulary.
    const FailureActionWords& hold = WordsOf(FailureAction::kHold);
    const FailureActionWords& hide = WordsOf(FailureAction::kHide);
    // Which key acts on which part is written out here, so it has to be changed along with the
    // built-in modules. many_do follows several parts, does a single one.
    return std::string("failure keys (--fail KEY, or failure:KEY in a scenario) of the built-in modules:\n") +
           "  key 3  TVK_speed.dial: airspeed pointer, Mach card and OFF flag " + hide.many_do + " (action 2)\n" +
           "  key 6  TVK_speed.dial: airspeed pointer and Mach card " + hold.many_do + " (action 1),\n" +
           "         OFF flag " + hide.does + " (action 2)\n" +
           "  TVK_lamp.press and TVK_lamp.overspd react to no failure key.\n" +
           "  ('panelhost info MODULE' lists any module's keys and actions.)\n";
}
