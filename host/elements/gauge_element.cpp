#include "host/elements/gauge_element.h"

#include "panel/gauge_records.h"

uint32_t ActiveFailureAction(const GaugeElement& element, const std::vector<uint32_t>& active_keys) {
    for (const FailureEntry& f : element.failures)
        for (uint32_t key : active_keys)
            if (f.key == key) return f.action;
    return 0;
}

const char* ElementKindName(uint32_t type, const char* unknown) {
    switch (type) {
    case ELEMENT_STATIC_IMAGE: return "static image";
    case ELEMENT_NEEDLE: return "needle";
    case ELEMENT_ICON: return "icon";
    default: return unknown;
    }
}
