#include "host/flight/xplane_data.h"

#include <cctype>

#include "encoding/number_text.h"

namespace {

// Columns whose unit is the host variable's own, and the flap handle, whose
// ratio of full travel is the host's flap input over its 0 to 16383 range.
// Time is X-Plane's total running time; the reader starts the flight at the
// log's first row.
const XPlaneColumn kColumns[] = {
    {"_totl,_time", "time", 1.0, "from the log's first row"},
    {"_Vind,_kias", "airspeed", 1.0, ""},
    {"_Mach,ratio", "mach", 1.0, ""},
    {"_flap,handl", "flaps", 16383.0, "ratio x 16383"},
};

bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

}  // namespace

bool LooksLikeXPlaneData(const std::string& first_row) {
    return first_row.find('|') != std::string::npos && first_row.find('"') == std::string::npos;
}

std::vector<std::string> SplitXPlaneRow(const std::string& row) {
    std::vector<std::string> cells(1);
    for (char c : row) {
        if (c == '|') cells.emplace_back();
        else cells.back() += c;
    }
    for (std::string& cell : cells) cell = TrimBlanks(cell);
    if (cells.size() > 1 && cells.back().empty()) cells.pop_back();
    if (cells.size() > 1 && cells.front().empty() && TrimBlanks(row).front() == '|') cells.erase(cells.begin());
    return cells;
}

const XPlaneColumn* KnownXPlaneColumn(const std::string& header) {
    for (const XPlaneColumn& column : kColumns)
        if (SameIgnoringCase(header, column.header)) return &column;
    return nullptr;
}

std::string ShortList(const std::vector<std::string>& items, size_t shown) {
    std::string list;
    for (size_t i = 0; i < items.size() && i < shown; ++i) list += (i ? ", " : "") + items[i];
    if (items.size() > shown) list += " and " + std::to_string(items.size() - shown) + " more";
    return list;
}
