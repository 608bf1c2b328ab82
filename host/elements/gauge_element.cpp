/*
 * Answers which failure action applies to an element and which image pixel it turns about.
 */
#include "host/elements/gauge_element.h"

#include "panel/gauge_records.h"

FailureAction ActiveFailureAction(const GaugeElement& element, const std::vector<uint32_t>& active_keys) {
    // Records are the outer loop, so with two keys raised the element's earlier record wins,
    // whatever the order of active_keys.
    for (const FailureEntry& f : element.failures)
        for (uint32_t key : active_keys)
            if (f.key == key) return FailureActionOf(f.action);
    return FailureAction::kNone;
}

ImagePoint DrawnPivot(const GaugeElement& element) {
    // Halves round down: a bitmap 169 pixels wide turns about x = 84.
    if (element.pivot_at_image_centre && !element.images.empty())
        return {element.images[0].width / 2, element.images[0].height / 2};
    return {element.pivot_x, element.pivot_y};
}

bool PivotsAtImageCentre(const GaugeElement& element, CardPivot card_pivot) {
    return card_pivot == CardPivot::kImageCentre && element.type == ELEMENT_NEEDLE && element.table.empty();
}
