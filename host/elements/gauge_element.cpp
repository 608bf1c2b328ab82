#include "host/elements/gauge_element.h"

FailureAction ActiveFailureAction(const GaugeElement& element, const std::vector<uint32_t>& active_keys) {
    for (const FailureEntry& f : element.failures)
        for (uint32_t key : active_keys)
            if (f.key == key) return FailureActionOf(f.action);
    return FailureAction::kNone;
}
