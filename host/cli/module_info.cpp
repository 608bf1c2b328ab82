/*
 * Describes a loaded gauge in two stages. DescribeGauge combines the gauge's live records, the
 * panel's catalogue entry and the module's resources into one JSON object; GaugeText then prints
 * that object without touching the gauge. The key names are therefore a contract between the two
 * halves: a key renamed or dropped in the first must change in the second as well. Optional facts
 * are expressed by leaving a key out, by null or by an empty array, and the text side tests for
 * each.
 */
#include "host/cli/module_info.h"

#include <cstdarg>
#include <cstdio>

#include "host/cli/module_resources.h"
#include "host/cockpit/variable_names.h"
#include "panel/gauge_records.h"

using nlohmann::json;

namespace {

// The attribute makes the compiler check the arguments against the format, as it does for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Output beyond 511 characters is cut to fit the buffer, so text of open length, such as
    // VariableText's, is appended with + instead.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// An id without a known name keeps only "id"; VariableText tests for "name" to tell the two cases
// apart.
json Variable(uint32_t id) {
    json v = {{"id", id}};
    if (const NamedVariable* named = FindVariable(id)) {
        v["name"] = named->name;
        v["unit"] = named->unit;
        v["description"] = named->description;
    }
    return v;
}

// Id 26 without a name reads "0x1A (no name)"; with one, the name comes first and the id and unit
// follow in brackets.
std::string VariableText(const json& v) {
    std::string id = Format("0x%X", v["id"].get<uint32_t>());
    if (!v.contains("name")) return id + " (no name)";
    return v["name"].get<std::string>() + " (" + id + ", " + v["unit"].get<std::string>() + ")";
}

// `e` is the gauge's own record and `entry` the catalogue's view of the same element; the caller
// must pass a matching pair. Geometry, images and calibration come from the first, kind, variable
// and failures from the second.
json Element(const GaugeElement& e, const CatalogueElement& entry) {
    json element = {{"index", entry.index},
                    {"kind", ElementKindWord(entry.kind)},
                    {"position", {{"x", e.position_x}, {"y", e.position_y}}},
                    {"pivot", {{"x", e.pivot_x}, {"y", e.pivot_y}}},
                    {"image_flags", e.image_flags}};
    json bitmaps = json::array();
    // With resource_id 100, three images are reported as resources 100, 103 and 106.
    for (size_t k = 0; k < e.images.size(); ++k)
        bitmaps.push_back({{"resource", e.resource_id + 3 * k},  // icon states are every third id
                           {"width", e.images[k].width},
                           {"height", e.images[k].height},
                           {"bits_per_pixel", e.images[k].bits_per_pixel}});
    element["bitmaps"] = bitmaps;
    // "variable" and "value_callback" are written together, so GaugeText tests only for the first.
    if (entry.has_variable) {
        element["variable"] = Variable(entry.var_id);
        element["value_callback"] = e.callback != 0;
    }
    if (entry.kind == ElementKind::kIcon) element["states"] = entry.state_count;
    // A needle gets "calibration" even when its table is empty. An absent key means the element is
    // no needle, while an empty array means a needle without a table, and GaugeText words the two
    // differently.
    if (entry.kind == ElementKind::kNeedle) {
        json table = json::array();
        for (const CalibrationPoint& p : e.table) table.push_back({{"value", p.value}, {"angle", p.angle}});
        element["calibration"] = table;
    }
    // Each failure carries both the raw action number and a word for it, so the text form needs no
    // lookup of its own.
    json failures = json::array();
    for (const FailureEntry& f : entry.failures)
        failures.push_back({{"key", f.key}, {"action", f.action}, {"does", WordsOf(FailureActionOf(f.action)).word}});
    element["failures"] = failures;
    return element;
}

json Area(const MouseArea& a) {
    return {{"x", a.x},           {"y", a.y},
            {"width", a.w},       {"height", a.h},
            {"cursor", a.cursor}, {"help_id", a.help_id},
            {"event", a.event_id}, {"event_flags", a.event_flags}};
}

}  // namespace

// `index` is used unchecked on both the panel's gauges and its catalogue, so it must be valid for
// both, and the two lists must be in the same order.
json DescribeGauge(Panel& panel, size_t index) {
    Gauge& gauge = *panel.gauges()[index];
    const CatalogueGauge& entry = panel.catalogue().gauges()[index];
    ModuleBackend& m = gauge.module();
    const RecordLayout& L = m.layout();
    // The read's result is not tested; the initial 0 is what gets reported if nothing is stored.
    uint32_t module_id = 0;
    // The field's offset comes from the module's own layout, which also carries its address size.
    m.ReadU32(m.linkage() + L.linkage_module_id, &module_id);
    json d = {{"path", gauge.path()},
              {"name", gauge.name()},
              {"kind", L.address_size == 8 ? "native" : "pe32"},
              {"address_size", L.address_size},
              {"module_id", module_id},
              {"default_width", gauge.default_width()},
              {"size", {{"width", gauge.width()}, {"height", gauge.height()}}}};
    d["version"] = ReadVersionStrings(m);
    json elements = json::array();
    // Elements are paired with catalogue entries by position, so entry.elements must be at least
    // as long as the gauge's list.
    for (size_t i = 0; i < gauge.elements().size(); ++i)
        elements.push_back(Element(gauge.elements()[i], entry.elements[i]));
    // A negative index means no lamp and becomes null, for which GaugeText prints no line.
    d["lamp"] = entry.lamp >= 0 ? json(entry.lamp) : json(nullptr);
    d["elements"] = elements;
    const MouseAreas& mouse = gauge.mouse();
    json areas = json::array();
    for (const MouseArea& a : mouse.children) areas.push_back(Area(a));
    d["mouse"] = {{"cursor", mouse.parent.cursor}, {"help_id", mouse.parent.help_id}, {"areas", areas}};
    // These ids belong to the gauge as a whole; variables of single elements are listed under the
    // elements.
    json bound = json::array();
    for (uint32_t id : entry.binds) bound.push_back(Variable(id));
    d["bound_variables"] = bound;
    json sounds = json::array();
    // Sounds are looked up by name, not enumerated, so one whose name is missing from
    // KnownSoundNames does not appear.
    for (const SoundInfo& s : ReadSounds(m, KnownSoundNames()))
        sounds.push_back({{"name", s.name},
                          {"sample_rate", s.sample_rate},
                          {"channels", s.channels},
                          {"bits_per_sample", s.bits_per_sample},
                          {"seconds", s.seconds}});
    d["sounds"] = sounds;
    return d;
}

// Expects an object made by DescribeGauge. Indexing a const json requires the key to exist, so
// optional keys are tested with contains() first, and get<> throws if a value has an incompatible
// type.
std::string GaugeText(const json& d) {
    std::string out = Format("%s\n  %s \"%s\", %s module (%u-byte addresses), module_id 0x%X\n",
                             d["path"].get<std::string>().c_str(), "gauge", d["name"].get<std::string>().c_str(),
                             d["kind"] == "native" ? "native" : "PE32", d["address_size"].get<unsigned>(),
                             d["module_id"].get<unsigned>());
    out += Format("  size %d x %d pixels, default width %u\n", d["size"]["width"].get<int>(),
                  d["size"]["height"].get<int>(), d["default_width"].get<unsigned>());
    // A module without version strings gives an empty object, and the heading is then left out.
    if (!d["version"].empty()) {
        out += "  version:\n";
        for (const auto& [key, value] : d["version"].items())
            out += Format("    %-16s %s\n", key.c_str(), value.get<std::string>().c_str());
    }
    out += "  elements (drawn in this order, bottom first):\n";
    for (const json& e : d["elements"]) {
        out += Format("    %d. %s at (%d, %d), pivot (%d, %d), image flags 0x%X\n", e["index"].get<int>(),
                      e["kind"].get<std::string>().c_str(), e["position"]["x"].get<int>(),
                      e["position"]["y"].get<int>(), e["pivot"]["x"].get<int>(), e["pivot"]["y"].get<int>(),
                      e["image_flags"].get<unsigned>());
        for (const json& b : e["bitmaps"])
            out += Format("         bitmap %u: %d x %d, %d-bit\n", b["resource"].get<unsigned>(),
                          b["width"].get<int>(), b["height"].get<int>(), b["bits_per_pixel"].get<int>());
        if (e.contains("variable"))
            out += "         variable " + VariableText(e["variable"]) + ", value callback " +
                   (e["value_callback"].get<bool>() ? "yes" : "none") + "\n";
        // Only icons carry this key.
        if (e.contains("states")) out += Format("         %u states\n", e["states"].get<unsigned>());
        if (e.contains("calibration")) {
            if (e["calibration"].empty()) {
                out += "         no calibration: the value is the angle\n";
            } else {
                out += "         calibration (value -> angle from east):";
                for (const json& p : e["calibration"])
                    out += Format(" %g -> %.1f;", p["value"].get<double>(), p["angle"].get<double>());
                // Each point ends with ';', so the last one is overwritten by the line break: " 0
                // -> 90.0; 50 -> 0.0;" ends the line after "0.0". The empty table is handled
                // above, so the last character here is a point's separator.
                out.back() = '\n';
            }
        }
        for (const json& f : e["failures"])
            out += Format("         failure key %u: action %u (%s)\n", f["key"].get<unsigned>(),
                          f["action"].get<unsigned>(), f["does"].get<std::string>().c_str());
    }
    // Element 0 is a valid lamp, which is why the test is for null and not for zero.
    if (!d["lamp"].is_null()) out += Format("  a lamp: element %d lights it\n", d["lamp"].get<int>());
    const json& mouse = d["mouse"];
    out += Format("  mouse: cursor %d, help id 0x%X, %zu area(s)\n", mouse["cursor"].get<int>(),
                  mouse["help_id"].get<unsigned>(), mouse["areas"].size());
    // Ranges are printed inclusive, hence the - 1: x 10 with width 20 covers 10..29.
    for (const json& a : mouse["areas"])
        out += Format("    x %d..%d, y %d..%d: event 0x%X, cursor %d, help id 0x%X, flags 0x%X\n", a["x"].get<int>(),
                      a["x"].get<int>() + a["width"].get<int>() - 1, a["y"].get<int>(),
                      a["y"].get<int>() + a["height"].get<int>() - 1, a["event"].get<unsigned>(),
                      a["cursor"].get<int>(), a["help_id"].get<unsigned>(), a["event_flags"].get<unsigned>());
    if (!d["bound_variables"].empty()) {
        out += "  standalone variables bound:";
        // Starts as a space and becomes "; " after the first variable, so no separator trails.
        const char* separator = " ";
        for (const json& v : d["bound_variables"]) {
            out += separator + VariableText(v);
            separator = "; ";
        }
        out += "\n";
    }
    out += "  sounds:";
    if (d["sounds"].empty()) out += " none";
    for (const json& s : d["sounds"])
        out += Format(" \"%s\" %.2f s, %u Hz, %u-bit, %u channel(s)", s["name"].get<std::string>().c_str(),
                      s["seconds"].get<double>(), s["sample_rate"].get<unsigned>(),
                      s["bits_per_sample"].get<unsigned>(), s["channels"].get<unsigned>());
    out += "\n";
    return out;
}
