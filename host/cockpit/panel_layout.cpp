/*
 * Builds panel layouts, either from layout text or from fixed values in code. ReadLayoutFile loads
 * and bounds the text, then hands it to ParseLayout with the file's folder, against which relative
 * gauge paths are resolved. ParseLayout splits each line with SplitWords, picks the instruction by
 * its first word and word count, and stops at the first bad line with its number. Whole-layout
 * checks wait until all lines are read, so instructions may come in any order. On failure the
 * layout may be partly filled and must not be used.
 */
#include "host/cockpit/panel_layout.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "encoding/number_text.h"
#include "encoding/regular_file.h"
#include "encoding/text_bounds.h"

std::map<uint32_t, EventAction> DefaultEvents() {
    return {{0x10168, {0x74, 1.0}}, {0x10169, {0x74, -1.0}}};
}

namespace {

// Splits a layout line into words. A word in double quotes may hold spaces
// and '#' (\" and \\ inside stand for " and \); outside quotes '#' starts
// a comment, except right after "panel W H ", where it is the colour.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    size_t at = 0;
    while (true) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        // Trailing whitespace ends here without adding a word, including the carriage return of a
        // CRLF line.
        if (at == line.size()) return true;
        std::string word;
        if (line[at] == '"') {
            for (++at;; ++at) {
                if (at == line.size()) {
                    *error = "a quoted word has no closing '\"'";
                    return false;
                }
                if (line[at] == '"') break;
                // Step over the backslash so that the escaped character is added and a \" does not
                // close the word. Before any other character the backslash stays as it is.
                if (line[at] == '\\' && at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\')) ++at;
                word += line[at];
            }
            ++at;
            // Refuses "a"b, which would otherwise split into two words with no space between them.
            if (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) {
                *error = "a closing '\"' must end its word";
                return false;
            }
        } else {
            // Tested only at the start of a word, so a#1.gau keeps its '#'. With "panel 493 326"
            // already read, #303438 becomes the fourth word instead of a comment.
            if (line[at] == '#' && !(words->size() == 3 && (*words)[0] == "panel")) return true;
            while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) word += line[at++];
        }
        // A pair of quotes with nothing inside still adds an empty word, so callers must expect
        // one.
        words->push_back(word);
    }
}

}  // namespace

bool ParseLayout(const std::string& text, const std::string& origin, const std::string& folder, PanelLayout* layout,
                 std::string* error) {
    *layout = PanelLayout();
    // A byte-order mark, as some editors write, is not part of the first line.
    const size_t bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::istringstream lines(text.substr(bom));
    std::string line;
    bool custom_events = false;
    // Blank and comment lines are counted too, so the number matches what an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string where = origin + ":" + std::to_string(number) + ": ";
        std::vector<std::string> w;
        std::string why;
        if (!SplitWords(line, &w, &why)) {
            *error = where + why;
            return false;
        }
        if (w.empty()) continue;
        long long a, b;
        double delta;
        if (w[0] == "panel" && (w.size() == 3 || w.size() == 4)) {
            // The range is checked while the values are still long long, so the casts to int below
            // cannot lose digits.
            if (!ParseWholeNumber(w[1], &a) || !ParseWholeNumber(w[2], &b) || a <= 0 || b <= 0 || a > kMaxPanelSide ||
                b > kMaxPanelSide) {
                *error = where + "panel size must be two whole numbers from 1 to " + std::to_string(kMaxPanelSide) +
                         " (the largest panel side panelhost draws and previews)";
                return false;
            }
            layout->width = static_cast<int>(a);
            layout->height = static_cast<int>(b);
            if (w.size() == 4) {
                long long rgb;
                // Seven characters leave six after the '#', so the value is at most 0xFFFFFF; the
                // 0x in front makes them read as hex, #303438 giving 0x303438.
                if (w[3].size() != 7 || w[3][0] != '#' || !ParseWholeNumber("0x" + w[3].substr(1), &rgb)) {
                    *error = where + "backdrop colour must be written #RRGGBB";
                    return false;
                }
                layout->backdrop = static_cast<uint32_t>(rgb);
            }
        } else if (w[0] == "gauge" && w.size() == 4) {
            // Negative positions are allowed, down to -8192, so a gauge may start left of or above
            // the panel.
            if (!ParseWholeNumber(w[2], &a) || !ParseWholeNumber(w[3], &b) || std::llabs(a) > kMaxPanelSide ||
                std::llabs(b) > kMaxPanelSide) {
                *error = where + "gauge position must be two whole numbers";
                return false;
            }
            if (w[1].empty()) {
                *error = where + "gauge path is empty";
                return false;
            }
            // An absolute path is kept; with folder "panels", lamp.gau becomes panels/lamp.gau.
            std::string path = w[1][0] == '/' || folder.empty() ? w[1] : folder + "/" + w[1];
            layout->gauges.push_back({path, static_cast<int>(a), static_cast<int>(b)});
        } else if (w[0] == "event" && w.size() == 4) {
            // Both ids must fit the 32 bits they are cast to below.
            if (!ParseWholeNumber(w[1], &a) || !ParseWholeNumber(w[2], &b) || !ParseRealNumber(w[3], &delta) || a < 0 ||
                b < 0 || a > 0xFFFFFFFFll || b > 0xFFFFFFFFll) {
                *error = where + "event needs an event id, a variable id and a number to add";
                return false;
            }
            if (!custom_events) layout->events.clear();
            custom_events = true;
            // A later line for the same event id replaces the earlier one.
            layout->events[static_cast<uint32_t>(a)] = {static_cast<uint32_t>(b), delta};
        } else {
            *error = where + "expected 'panel WIDTH HEIGHT [#RRGGBB]', 'gauge PATH X Y' or 'event ID VAR DELTA'";
            return false;
        }
    }
    // One event line is enough to drop both defaults; a layout that wants them as well must list
    // them.
    if (!custom_events) layout->events = DefaultEvents();
    if (layout->gauges.empty()) {
        *error = origin + ": the layout places no gauge (add a line 'gauge PATH X Y')";
        return false;
    }
    // An accepted panel line sets at least 1, so a width of 0 means there was none.
    if (layout->width == 0) {
        *error = origin + ": the layout has no 'panel WIDTH HEIGHT' line";
        return false;
    }
    return true;
}

bool ReadLayoutFile(const std::string& path, PanelLayout* layout, std::string* error) {
    std::string text;
    // The order matters: the text is checked only after a successful read, and parsed only once
    // both steps pass.
    if (!ReadRegularFile(path, "layout file", kLayoutBounds.most_bytes, &text, error) ||
        !CheckTextBounds(text, path, kLayoutBounds, error))
        return false;
    size_t slash = path.rfind('/');
    // A bare file name has no folder part, so its gauges are looked up from the current directory.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    return ParseLayout(text, path, folder, layout, error);
}

PanelLayout DefaultLayout(const std::string& gauge_folder) {
    PanelLayout layout;
    layout.width = 493;
    layout.height = 326;
    layout.gauges = {{gauge_folder + "/TVK_speed.dial.gau", 10, 10},
                     {gauge_folder + "/TVK_lamp.overspd.gau", 323, 90},
                     {gauge_folder + "/TVK_lamp.press.gau", 323, 170}};
    layout.events = DefaultEvents();
    return layout;
}

// Size 0 is what ParseLayout refuses, so whoever uses this layout must set width and height before
// drawing.
PanelLayout SingleModuleLayout(const std::string& module_path) {
    PanelLayout layout;
    layout.gauges = {{module_path, 0, 0}};
    layout.events = DefaultEvents();
    return layout;
}

// Splits at the first colon, so "120:45" gives x 120 and y 45. x and y are written only on
// success.
bool ParseClickPoint(const std::string& text, int* x, int* y) {
    const size_t colon = text.find(':');
    long long column, row;
    if (colon == std::string::npos || !ParseWholeNumber(text.substr(0, colon), &column) ||
        !ParseWholeNumber(text.substr(colon + 1), &row) || column < 0 || row < 0 || column > 8192 || row > 8192)
        return false;
    *x = static_cast<int>(column);
    *y = static_cast<int>(row);
    return true;
}
