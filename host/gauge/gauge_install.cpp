// InstallElements: reading the element tree and loading every bitmap.
#include <set>

#include "host/gauge/gauge.h"
#include "panel/gauge_records.h"

namespace {

constexpr size_t kMaxElements = 256;
constexpr size_t kMaxListLength = 64;
constexpr uint32_t kMaxTableCount = 256;
constexpr uint32_t kMaxStates = 64;
constexpr uint32_t kMaxFailures = 64;

// On a module with 4-byte addresses the image record's address is a token in
// a range no module maps; the module only adds 4 and hands it back.
constexpr ModuleAddress kImageTokenBase = 0x7FFE0000;

// Flattens the module's element tree into out_, checking types, counts and list lengths on the
// way. Walk recurses over the tree, ReadElement fills one entry, and ReadNeedle and ReadFailures
// add the parts that live in tables of their own. Use one reader per tree, since seen_ is not
// cleared between walks.
class TreeReader {
public:
    TreeReader(const ModuleBackend& m, std::vector<GaugeElement>* out) : m_(m), L_(m.layout()), out_(out) {}

    bool Walk(ModuleAddress element, int depth, std::string* error) {
        // Tested before the element is read, so a tree of 256 elements passes and the 257th stops
        // the walk. The depth bound also limits the recursion.
        if (out_->size() >= kMaxElements || depth > static_cast<int>(kMaxElements)) {
            *error = "the element tree has more than " + std::to_string(kMaxElements) + " elements";
            return false;
        }
        // The set covers the whole tree, not just the path down from the root, so an element
        // shared by two parents is refused as well as a true loop.
        if (!seen_.insert(element).second) {
            *error = "the element tree reaches one element twice (a loop in the next lists)";
            return false;
        }
        GaugeElement e;
        if (!ReadElement(element, &e, error)) return false;
        // Parents are stored before their children, which puts the root at index 0.
        // InstallElements relies on this when it takes the background and the gauge size from
        // elements[0].
        out_->push_back(std::move(e));
        ModuleAddress next;
        if (!m_.ReadAddress(element + L_.element_next, &next)) return Bad("next", error);
        // The next field points to an array of child addresses ended by null, and a null field
        // means a leaf. The null must be among the first 64 slots, so one list holds at most 63
        // children.
        for (size_t i = 0; next != 0; ++i) {
            if (i == kMaxListLength) {
                *error = "an element list has no end within " + std::to_string(kMaxListLength) + " entries";
                return false;
            }
            ModuleAddress child;
            if (!m_.ReadAddress(next + i * L_.address_size, &child)) return Bad("next list", error);
            if (child == 0) break;
            if (!Walk(child, depth + 1, error)) return false;
        }
        return true;
    }

private:
    bool Bad(const char* field, std::string* error) {
        *error = std::string("element field ") + field + " cannot be read";
        return false;
    }

    bool ReadElement(ModuleAddress a, GaugeElement* e, std::string* error) {
        e->address = a;
        if (!m_.ReadU32(a + L_.element_type, &e->type) || !m_.ReadU32(a + L_.element_resource_id, &e->resource_id) ||
            !m_.ReadI32(a + L_.element_position_x, &e->position_x) ||
            !m_.ReadI32(a + L_.element_position_y, &e->position_y) ||
            !m_.ReadI32(a + L_.element_pivot_x, &e->pivot_x) || !m_.ReadI32(a + L_.element_pivot_y, &e->pivot_y) ||
            !m_.ReadU32(a + L_.element_image_flags, &e->image_flags))
            return Bad("header", error);
        // The type must be known before going on, because it decides which of the type-specific
        // offsets are read from this address.
        if (e->type != ELEMENT_STATIC_IMAGE && e->type != ELEMENT_NEEDLE && e->type != ELEMENT_ICON) {
            *error = "element with resource " + std::to_string(e->resource_id) + " has element_type " +
                     std::to_string(e->type) + " (expected 0 static image, 1 needle or 4 icon)";
            return false;
        }
        if (!ReadFailures(a, e, error)) return false;
        if (e->type == ELEMENT_NEEDLE) return ReadNeedle(a, e, error);
        if (e->type == ELEMENT_ICON) {
            // This is the address of the variable record inside the element, not a pointer read
            // from it. The needle does the same with its own offset.
            e->var = a + L_.icon_var;
            if (!m_.ReadU32(e->var + L_.var_id, &e->var_id) || !m_.ReadAddress(a + L_.icon_value_callback, &e->callback) ||
                !m_.ReadU32(a + L_.icon_state_count, &e->state_count))
                return Bad("icon", error);
            // The count later sizes the image list and the number of bitmaps loaded, so a wild
            // value from the module has to stop here.
            if (e->state_count == 0 || e->state_count > kMaxStates) {
                *error = "icon " + std::to_string(e->resource_id) + " has state_count " +
                         std::to_string(e->state_count) + " (expected 1 to " + std::to_string(kMaxStates) + ")";
                return false;
            }
        }
        return true;
    }

    bool ReadFailures(ModuleAddress a, GaugeElement* e, std::string* error) {
        ModuleAddress list;
        if (!m_.ReadAddress(a + L_.element_failures, &list)) return Bad("failures", error);
        // A null list means no failure entries. Otherwise a record with key 0 ends it and is not
        // stored; that record must be among the first 64, which leaves room for 63 entries.
        for (uint32_t i = 0; list != 0; ++i) {
            if (i == kMaxFailures) {
                *error = "a failure list has no end record within " + std::to_string(kMaxFailures) + " records";
                return false;
            }
            FailureEntry f;
            ModuleAddress at = list + i * L_.failure_size;
            if (!m_.ReadU32(at + L_.failure_key, &f.key) || !m_.ReadU32(at + L_.failure_action, &f.action))
                return Bad("failure list", error);
            if (f.key == 0) break;
            e->failures.push_back(f);
        }
        return true;
    }

    bool ReadNeedle(ModuleAddress a, GaugeElement* e, std::string* error) {
        e->var = a + L_.needle_var;
        ModuleAddress table;
        uint32_t count;
        if (!m_.ReadU32(e->var + L_.var_id, &e->var_id) || !m_.ReadAddress(a + L_.needle_value_callback, &e->callback) ||
            !m_.ReadAddress(a + L_.needle_table, &table) || !m_.ReadU32(a + L_.needle_table_count, &count))
            return Bad("needle", error);
        // A needle without a table is valid: its table stays empty and the count is not looked at.
        if (table == 0) return true;
        if (count == 0 || count > kMaxTableCount) {
            *error = "needle " + std::to_string(e->resource_id) + " has a table of " + std::to_string(count) +
                     " entries (expected 1 to " + std::to_string(kMaxTableCount) + ")";
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            ModuleAddress at = table + i * L_.entry_size;
            int32_t x, y;
            double value;
            if (!m_.ReadI32(at + L_.entry_x, &x) || !m_.ReadI32(at + L_.entry_y, &y) ||
                !m_.ReadDouble(at + L_.entry_value, &value))
                return Bad("calibration table", error);
            // Written as a negated greater-than so that a NaN after the first entry fails too, as
            // does a repeated value: 0, 50, 50 is refused at entry 2.
            if (!e->table.empty() && !(value > e->table.back().value)) {
                *error = "needle " + std::to_string(e->resource_id) + ": calibration values must ascend (entry " +
                         std::to_string(i) + ")";
                return false;
            }
            // The module gives each calibration point as a pixel position. It is turned here into
            // a bearing from the element's position, so the table pairs a value with an angle.
            e->table.push_back({value, BearingFromEast(e->position_x, e->position_y, x, y)});
        }
        return true;
    }

    const ModuleBackend& m_;
    const RecordLayout& L_;
    std::vector<GaugeElement>* out_;
    std::set<ModuleAddress> seen_;
};

// Loads one bitmap by number and decodes it into the image. Both failures name the resource id,
// and InstallElements puts the element's kind and index in front.
bool LoadBitmap(const ModuleBackend& m, uint32_t id, BitmapImage* image, std::string* error) {
    std::vector<uint8_t> data;
    // Windows resource calls accept a small integer in place of a name pointer, so this pointer
    // must not be dereferenced. The range test below keeps an id such as 65537 from being masked
    // to 1 and loading another bitmap.
    const char* name = reinterpret_cast<const char*>(static_cast<uintptr_t>(id & 0xFFFF));
    const char* type = reinterpret_cast<const char*>(static_cast<uintptr_t>(2));  // RT_BITMAP
    if (id > 0xFFFF || !m.LoadResource(name, type, &data)) {
        *error = "bitmap resource " + std::to_string(id) + " is missing";
        return false;
    }
    std::string why;
    if (!DecodeDib(data.data(), data.size(), image, &why)) {
        *error = "bitmap resource " + std::to_string(id) + ": " + why;
        return false;
    }
    return true;
}

}  // namespace

// Builds the elements, images and record addresses in local lists and moves them into the gauge
// only after each step has passed. Returns 1 on success, or 0 with the reason in service_error_.
// Once ok turns false the later loops do not run, so the first reason is the one kept.
uint32_t Gauge::InstallElements(ModuleAddress first) {
    std::vector<GaugeElement> elements;
    std::string why;
    TreeReader reader(*module_, &elements);
    bool ok = reader.Walk(first, 0, &why);
    for (size_t i = 0; ok && i < elements.size(); ++i) {
        GaugeElement& e = elements[i];
        e.pivot_at_image_centre = PivotsAtImageCentre(e, state_->host.card_pivot);
        uint32_t states = e.type == ELEMENT_ICON ? e.state_count : 1;
        // An icon gets one image per state, with resource ids a fixed step apart starting at its
        // own id; other kinds get one image.
        e.images.resize(states);
        for (uint32_t k = 0; ok && k < states; ++k) {
            ok = LoadBitmap(*module_, e.resource_id + ICON_STATE_RESOURCE_STEP * k, &e.images[k], &why);
            if (!ok)
                why = std::string(ElementKindWord(ElementKindOf(e.type))) + " element " + std::to_string(i) + ": " +
                      why;
        }
    }
    // Indexing is valid here because a successful walk has stored at least the root.
    if (ok && elements[0].type != ELEMENT_STATIC_IMAGE) {
        ok = false;
        why = "the first element must be the static background image";
    }
    const RecordLayout& L = module_->layout();
    std::vector<ModuleAddress> records;
    for (size_t i = 0; ok && i < elements.size(); ++i) {
        if (elements[i].type != ELEMENT_STATIC_IMAGE) continue;
        ModuleAddress record;
        // With 8-byte addresses the module receives the real address of a host record, which is
        // kept in host_records_ because the module goes on holding that address.
        if (L.address_size == 8) {
            static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "addresses are 4 or 8 bytes");
            auto* host = new HostImageRecord{static_cast<uint32_t>(i), static_cast<uint32_t>(elements[i].images[0].width),
                                             static_cast<uint32_t>(elements[i].images[0].height)};
            host_records_.emplace_back(host);
            record = reinterpret_cast<uintptr_t>(host);
        } else {
            // Tokens lie 16 apart so that one with 4 added cannot equal another: element 3 gets
            // 0x7FFE0030, and the module hands back 0x7FFE0034.
            record = kImageTokenBase + 16 * i;
        }
        if (!module_->WriteAddress(elements[i].address + L.static_image, record)) {
            ok = false;
            why = "cannot write the image field of a static image";
        }
        records.push_back(record);
    }
    if (!ok) {
        // An error already recorded is left in place, so the earliest one is reported.
        if (service_error_.empty()) service_error_ = "InstallElements: " + why;
        return 0;
    }
    width_ = elements[0].images[0].width;
    height_ = elements[0].images[0].height;
    elements_ = std::move(elements);
    image_records_ = std::move(records);
    renderer_.Invalidate();
    installed_ = true;
    return 1;
}
