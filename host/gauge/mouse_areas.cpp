/*
 * Turns a module's mouse records into a parent box and a list of child boxes, then answers which
 * of them lies under a point. ReadMouseList fills the areas, CheckMouseAreasInside compares them
 * with the gauge's size, and HitTest searches them. The reader leaves the installed and registered
 * flags alone, and HitTest reports nothing until registered is set.
 */
#include "host/gauge/mouse_areas.h"

#include "panel/gauge_records.h"

namespace {

// In 64 bits: a module's box may reach past INT_MAX, where x + w would
// overflow an int and a click inside would be missed.
bool Inside(const MouseArea& a, int x, int y) {
    // Measuring from the corner makes the far edge exclusive: with x 10 and w 5, column 14 gives 4
    // and is inside, column 15 gives 5 and is not. A box with zero or negative size holds no
    // point.
    const int64_t dx = int64_t{x} - a.x, dy = int64_t{y} - a.y;
    return dx >= 0 && dx < a.w && dy >= 0 && dy < a.h;
}

// A list longer than this has lost its end record.
constexpr int kMaxMouseRects = 256;

}  // namespace

MouseHit MouseAreas::HitTest(int x, int y, int gauge_width, int gauge_height) const {
    MouseHit hit;
    bool parent_empty = parent.w <= 0 || parent.h <= 0;
    // Only the box is replaced when the parent is empty; the cursor and help id below still come
    // from the parent record.
    MouseArea bounds = parent_empty ? MouseArea{0, 0, gauge_width, gauge_height, -1, 0, 0, 0} : parent;
    // The parent box limits the children too: a point outside it misses even if a child box
    // reaches that far.
    if (!registered || !Inside(bounds, x, y)) return hit;
    hit.in_gauge = true;
    hit.cursor = parent.cursor;
    hit.help_id = parent.help_id;
    for (size_t i = 0; i < children.size(); ++i) {
        const MouseArea& child = children[i];
        if (!Inside(child, x, y)) continue;
        hit.in_area = true;
        hit.area = static_cast<int>(i);
        hit.cursor = child.cursor;
        hit.help_id = child.help_id;
        hit.event_id = child.event_id;
        hit.event_flags = child.event_flags;
        // Where two children overlap, the earlier record wins.
        break;
    }
    return hit;
}

bool CheckMouseAreasInside(const MouseAreas& areas, int width, int height, std::string* error) {
    // In 64 bits, as in Inside: x + w of a module's box may pass INT_MAX.
    auto outside = [&](const MouseArea& a) {
        // Touching the edge is allowed: x 90 with w 10 fits a width of 100, while w 11 does not.
        return a.x < 0 || a.y < 0 || a.w < 0 || a.h < 0 || int64_t{a.x} + a.w > width ||
               int64_t{a.y} + a.h > height;
    };
    auto describe = [&](const std::string& which, const MouseArea& a) {
        *error = "MouseList " + which + " (x " + std::to_string(a.x) + ", y " + std::to_string(a.y) + ", " +
                 std::to_string(a.w) + " x " + std::to_string(a.h) + ") reaches outside the gauge (" +
                 std::to_string(width) + " x " + std::to_string(height) + " pixels)";
        return false;
    };
    const bool parent_empty = areas.parent.w <= 0 || areas.parent.h <= 0;
    if (!parent_empty && outside(areas.parent)) return describe("parent area", areas.parent);
    for (size_t i = 0; i < areas.children.size(); ++i)
        if (outside(areas.children[i])) return describe("area " + std::to_string(i), areas.children[i]);
    return true;
}

bool ReadMouseList(const ModuleBackend& module, ModuleAddress list, MouseAreas* areas, std::string* error) {
    const RecordLayout& L = module.layout();
    // Children are cleared so that a second read does not add to the first. A failed read can
    // leave the areas partly filled, so use them only after true.
    areas->children.clear();
    bool have_parent = false;
    for (int i = 0; i < kMaxMouseRects; ++i) {
        ModuleAddress at = list + static_cast<ModuleAddress>(i) * L.mouse_size;
        uint32_t type;
        MouseArea area;
        if (!module.ReadU32(at + L.mouse_rect_type, &type) || !module.ReadI32(at + L.mouse_box_x, &area.x) ||
            !module.ReadI32(at + L.mouse_box_y, &area.y) || !module.ReadI32(at + L.mouse_box_w, &area.w) ||
            !module.ReadI32(at + L.mouse_box_h, &area.h) || !module.ReadI32(at + L.mouse_cursor, &area.cursor) ||
            !module.ReadU32(at + L.mouse_help_id, &area.help_id) ||
            !module.ReadU32(at + L.mouse_event_flags, &area.event_flags) ||
            !module.ReadU32(at + L.mouse_event_id, &area.event_id)) {
            *error = "MouseList record " + std::to_string(i) + " cannot be read";
            return false;
        }
        // The fields were read before the type is looked at, so even the end record must be
        // readable at its full size.
        if (type == MOUSE_RECT_END_OF_LIST) {
            if (!have_parent) {
                *error = "MouseList ends before its parent record";
                return false;
            }
            return true;
        }
        // A later parent record replaces an earlier one. Children are accepted before or after it,
        // since only its presence is checked at the end.
        if (type == MOUSE_RECT_PARENT) {
            areas->parent = area;
            have_parent = true;
        } else if (type == MOUSE_RECT_CHILD) {
            areas->children.push_back(area);
        } else if (type != MOUSE_RECT_END_OF_PARENT) {
            *error = "MouseList record " + std::to_string(i) + " has rect_type " + std::to_string(type) +
                     " (expected 0 to 3)";
            return false;
        }
    }
    *error = "MouseList has no end record within " + std::to_string(kMaxMouseRects) + " records";
    return false;
}
