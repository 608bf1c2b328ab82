#include "host/proof/check_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "encoding/number_text.h"
#include "host/cockpit/panel_layout.h"
#include "host/elements/element_vocabulary.h"

namespace {

// Splits a row at the commas outside double quotes; cells keep their text
// as written, so the scenario columns can be joined again unchanged.
std::vector<std::string> SplitRaw(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            cells.emplace_back();
            continue;
        }
        cells.back() += c;
    }
    return cells;
}

std::string Trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(" \t\r"));
    text.erase(text.find_last_not_of(" \t\r") + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

bool IsCommentOrBlank(const std::string& line) {
    size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

struct KindName {
    const char* name;
    ExpectKind kind;
    bool needs_element;
    bool takes_gauge;
};
const KindName kKinds[] = {
    {"lit", ExpectKind::kLit, false, true},         {"state", ExpectKind::kState, true, true},
    {"angle", ExpectKind::kAngle, true, true},      {"reads", ExpectKind::kReads, true, true},
    {"sound", ExpectKind::kSound, false, true},     {"event", ExpectKind::kEvent, false, false},
    {"failure", ExpectKind::kFailure, true, true},
};

// "expect:KIND:GAUGE#N" into a column template.
bool ParseColumn(const std::string& header, Expectation* column, std::string* why) {
    std::string rest = header.substr(7);
    std::string kind_name = rest.substr(0, rest.find(':'));
    std::string target = rest.find(':') == std::string::npos ? "" : rest.substr(rest.find(':') + 1);
    const KindName* kind = nullptr;
    for (const KindName& k : kKinds)
        if (kind_name == k.name) kind = &k;
    if (!kind) {
        *why = "unknown expectation '" + kind_name + "' (expected lit, state, angle, reads, sound, event or failure)";
        return false;
    }
    column->column = header;
    column->kind = kind->kind;
    if (!kind->takes_gauge) {
        if (!target.empty()) {
            *why = "expect:" + kind_name + " takes no gauge";
            return false;
        }
        return true;
    }
    size_t hash = target.find('#');
    column->gauge = target.substr(0, hash);
    if (column->gauge.empty()) {
        *why = "name the gauge: expect:" + kind_name + ":GAUGE" + (kind->needs_element ? "#ELEMENT" : "");
        return false;
    }
    if (hash == std::string::npos) {
        if (kind->needs_element) {
            *why = "name the element: expect:" + kind_name + ":" + column->gauge +
                   "#N, N its index in drawing order as 'panelhost info' lists them";
            return false;
        }
        return true;
    }
    long long index;
    if (!ParseWholeNumber(target.substr(hash + 1), &index) || index < 0 || index > 4096) {
        *why = "'" + target.substr(hash + 1) + "' is not an element index (a number, as 'panelhost info' lists them)";
        return false;
    }
    column->element = static_cast<int>(index);
    return true;
}

// "137.5±0.1", "137.5+-0.1" or "137.5".
bool ParseTolerant(const std::string& text, double* value, double* tolerance) {
    size_t at = text.find("±");
    size_t skip = 2;
    if (at == std::string::npos) at = text.find("+-");
    if (at == std::string::npos) {
        *tolerance = 0.001;
        return ParseRealNumber(text, value);
    }
    if (text.compare(at, 2, "+-") == 0) skip = 2;
    return ParseRealNumber(Trimmed(text.substr(0, at)), value) && ParseRealNumber(Trimmed(text.substr(at + skip)), tolerance) &&
           *tolerance >= 0;
}

bool ParseCell(const std::string& cell, Expectation* e, std::string* why) {
    switch (e->kind) {
    case ExpectKind::kLit:
        if (cell == "1" || cell == "lit") e->value = 1;
        else if (cell == "0" || cell == "dark") e->value = 0;
        else return *why = "'" + cell + "' must be 1 (lit) or 0 (dark)", false;
        return true;
    case ExpectKind::kState: {
        long long state;
        if (!ParseWholeNumber(cell, &state) || state < 0) return *why = "'" + cell + "' must be an icon state, 0 or more", false;
        e->value = static_cast<double>(state);
        return true;
    }
    case ExpectKind::kAngle:
        if (cell[0] == '#') {
            size_t end = cell.find_first_not_of("0123456789", 1);
            long long other;
            if (!ParseWholeNumber(cell.substr(1, end - 1), &other)) return *why = "'" + cell + "' must be #K+DEGREES±TOL", false;
            e->relative_to = static_cast<int>(other);
            std::string offset = end == std::string::npos ? "0" : cell.substr(end);
            if (offset[0] == '+') offset.erase(0, 1);
            if (offset.compare(0, 2, "±") == 0 || offset.empty()) offset = "0" + offset;
            if (!ParseTolerant(offset, &e->value, &e->tolerance))
                return *why = "'" + cell + "' must be #K, #K+DEGREES or #K-DEGREES, with ±TOLERANCE", false;
            return true;
        }
        [[fallthrough]];
    case ExpectKind::kReads:
        if (!ParseTolerant(cell, &e->value, &e->tolerance))
            return *why = "'" + cell + "' must be a number with an optional ±TOLERANCE, e.g. 425±0.5", false;
        return true;
    case ExpectKind::kSound: {
        e->word = cell.substr(0, cell.find(' '));
        std::string arg = cell.find(' ') == std::string::npos ? "" : Trimmed(cell.substr(cell.find(' ')));
        long long n = 1;
        bool number = ParseWholeNumber(arg, &n);
        if (cell == "not started") e->word = "started", n = 0;
        else if (e->word == "started" && (arg.empty() || (number && n >= 0))) {}
        else if (e->word == "muted" && arg.empty()) n = -10000;
        else if (e->word == "volume" && number && n <= 0 && n >= -10000) {}
        else return *why = "'" + cell + "' must be started, started N, not started, muted or volume N (-10000 to 0)", false;
        if (e->word == "muted") e->word = "volume";
        e->value = static_cast<double>(n);
        return true;
    }
    case ExpectKind::kEvent: {
        long long id;
        if (cell == "none") e->word = "none";
        else if (ParseWholeNumber(cell, &id) && id > 0 && id <= 0xFFFFFFFFll) e->value = static_cast<double>(id);
        else return *why = "'" + cell + "' must be an event id (e.g. 0x10169) or none", false;
        return true;
    }
    case ExpectKind::kFailure: {
        FailureAction action;
        if (!FailureActionOfState(cell.c_str(), &action))
            return *why = "'" + cell + "' must be " + WordsOf(FailureAction::kHold).state + ", " +
                          WordsOf(FailureAction::kHide).state + " or " + WordsOf(FailureAction::kNone).state,
                   false;
        e->word = cell;
        return true;
    }
    }
    return false;
}

}  // namespace

std::string ExpectedText(const Expectation& e) {
    char text[96];
    switch (e.kind) {
    case ExpectKind::kLit: return e.value != 0 ? "lit" : "dark";
    case ExpectKind::kState: return "state " + std::to_string(static_cast<long long>(e.value));
    case ExpectKind::kAngle:
        if (e.relative_to >= 0)
            std::snprintf(text, sizeof text, "element %d's angle %+g±%g°", e.relative_to, e.value, e.tolerance);
        else
            std::snprintf(text, sizeof text, "%g±%g°", e.value, e.tolerance);
        return text;
    case ExpectKind::kReads: std::snprintf(text, sizeof text, "reads %g±%g", e.value, e.tolerance); return text;
    case ExpectKind::kSound:
        if (e.word == "volume") return e.value <= -10000 ? "muted (volume -10000)" : "volume " + std::to_string(static_cast<int>(e.value));
        if (e.value == 0) return "not started";
        return e.value == 1 ? "started once" : "started " + std::to_string(static_cast<int>(e.value)) + " times";
    case ExpectKind::kEvent:
        if (e.word == "none") return "no event";
        std::snprintf(text, sizeof text, "event 0x%X", static_cast<unsigned>(e.value));
        return text;
    case ExpectKind::kFailure: return e.word;
    }
    return "";
}

bool ParseCheckFile(const std::string& text, const std::string& origin, CheckFile* check, std::string* error) {
    *check = CheckFile();
    std::istringstream lines(text);
    std::string line, scenario_text;
    std::vector<Expectation> columns;   // per expectation column
    std::vector<size_t> expect_at;      // their cell positions
    std::vector<Expectation> found;
    bool have_header = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        // The scenario reader sees every line, so its messages keep the file's row numbers.
        if (IsCommentOrBlank(line)) {
            scenario_text += line + "\n";
            continue;
        }
        std::string where = origin + ":" + std::to_string(number) + ": ";
        std::vector<std::string> cells = SplitRaw(line);
        std::string kept;
        for (size_t c = 0; c < cells.size(); ++c) {
            bool is_expectation = std::find(expect_at.begin(), expect_at.end(), c) != expect_at.end();
            if (!have_header && Trimmed(cells[c]).rfind("expect:", 0) == 0) {
                Expectation column;
                std::string why;
                if (!ParseColumn(Trimmed(cells[c]), &column, &why)) {
                    *error = where + "column '" + Trimmed(cells[c]) + "': " + why;
                    return false;
                }
                columns.push_back(column);
                expect_at.push_back(c);
                is_expectation = true;
            }
            if (!is_expectation) kept += (kept.empty() && c == 0 ? "" : ",") + cells[c];
        }
        scenario_text += kept + "\n";
        if (!have_header) {
            have_header = true;
            continue;
        }
        double time;
        if (!ParseRealNumber(Trimmed(cells[0]), &time)) continue;  // the scenario reader names the bad time
        for (size_t k = 0; k < expect_at.size() && expect_at[k] < cells.size(); ++k) {
            std::string cell = Trimmed(cells[expect_at[k]]);
            if (cell.empty()) continue;
            Expectation e = columns[k];
            e.time = time;
            e.line = number;
            e.cell = cell;
            std::string why;
            if (!ParseCell(cell, &e, &why)) {
                *error = where + e.column + ": " + why;
                return false;
            }
            found.push_back(e);
        }
    }
    if (!ParseScenario(scenario_text, origin, &check->scenario, error)) return false;
    if (columns.empty()) {
        *error = origin + ": no expectation columns (e.g. expect:lit:TVK_lamp.press; see 'panelhost check --help')";
        return false;
    }
    std::stable_sort(found.begin(), found.end(), [](const Expectation& a, const Expectation& b) { return a.time < b.time; });
    check->expectations = std::move(found);
    return true;
}

bool ReadCheckFile(const std::string& path, CheckFile* check, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = path + ": cannot open the check file";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return ParseCheckFile(text.str(), path, check, error);
}
