#include "host/elements/gauge_element.h"

uint32_t ActiveFailureAction(const GaugeElement& element, const std::vector<uint32_t>& active_keys) {
    for (const FailureEntry& f : element.failures)
        for (uint32_t key : active_keys)
            if (f.key == key) return f.action;
    return 0;
}
