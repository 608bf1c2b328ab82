#include "host/cli/module_info.h"

#include <cstdarg>
#include <cstdio>

#include "host/elements/gauge_element.h"
#include "panel/gauge_records.h"

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

std::string DescribeGauge(Gauge& gauge) {
    ModuleBackend& m = gauge.module();
    const RecordLayout& L = m.layout();
    std::string out = Format("%s  (%s, %u-byte addresses)\n", gauge.path().c_str(),
                             L.address_size == 8 ? "native module" : "PE32 module", L.address_size);
    uint32_t module_id = 0;
    m.ReadU32(m.linkage() + L.linkage_module_id, &module_id);
    out += Format("Linkage: module_id 0x%X, one GaugeHeader\n", module_id);
    out += Format("ImportTable: entry 0 = panel services (0x0F)\n");
    out += Format("GaugeHeader \"%s\": version 610, default_width %u, background %d x %d\n", gauge.name().c_str(),
                  gauge.default_width(), gauge.width(), gauge.height());
    out += "Elements (drawn in this order, bottom first):\n";
    for (size_t i = 0; i < gauge.elements().size(); ++i) {
        const GaugeElement& e = gauge.elements()[i];
        out += Format("  %zu. %s, bitmap %u", i, ElementKindName(e.type, "?"), e.resource_id);
        for (size_t k = 0; k < e.images.size(); ++k)
            out += Format("%s%d x %d %d-bit", k == 0 ? " (" : ", ", e.images[k].width, e.images[k].height,
                          e.images[k].bits_per_pixel);
        out += Format("), position (%d, %d), pivot (%d, %d), image_flags 0x%X\n", e.position_x, e.position_y,
                      e.pivot_x, e.pivot_y, e.image_flags);
        if (e.var != 0) out += Format("       variable 0x%X, value callback %s\n", e.var_id, e.callback ? "set" : "none");
        if (e.type == ELEMENT_ICON) out += Format("       %u states: bitmaps %u + 3k\n", e.state_count, e.resource_id);
        if (e.type == ELEMENT_NEEDLE && e.table.empty()) out += "       no table: the value is the angle\n";
        if (!e.table.empty()) {
            out += Format("       calibration table, %zu points (value -> angle from east):", e.table.size());
            for (const CalibrationPoint& p : e.table) out += Format(" %g->%.1f", p.value, p.angle);
            out += "\n";
        }
        if (!e.failures.empty()) {
            out += "       failures:";
            for (const FailureEntry& f : e.failures) out += Format(" key %u -> action %u", f.key, f.action);
            out += "\n";
        }
    }
    const MouseAreas& mouse = gauge.mouse();
    out += Format("MouseList: parent help 0x%X, cursor %d, %zu child area(s)\n", mouse.parent.help_id,
                  mouse.parent.cursor, mouse.children.size());
    for (const MouseArea& a : mouse.children)
        out += Format("  x %d..%d, y %d..%d: cursor %d, help 0x%X, flags 0x%X, event 0x%X\n", a.x, a.x + a.w - 1, a.y,
                      a.y + a.h - 1, a.cursor, a.help_id, a.event_flags, a.event_id);
    if (!gauge.bound_vars().empty()) {
        out += "Standalone variables bound:";
        for (ModuleAddress var : gauge.bound_vars()) {
            uint32_t id = 0;
            m.ReadU32(var + L.var_id, &id);
            out += Format(" 0x%X", id);
        }
        out += "\n";
    }
    return out;
}
