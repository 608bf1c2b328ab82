/*
 * Reads a check file, a scenario with extra `expect:` columns, into a flight and a time-ordered
 * list of expectations. ParseCheckFile and ReadCheckFile give the scenario reader an
 * ExpectationColumns object, which turns a header into a template through ParseColumn and a cell
 * into a copy of that template filled by ParseCell. Once the scenario is read, TakeExpectations
 * refuses a file with nothing to judge, sorts what was found and checks it against the flight's
 * length. ExpectedText goes the other way and puts an expectation into words.
 */
#include "host/proof/check_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "encoding/number_text.h"
#include "encoding/regular_file.h"
#include "encoding/text_bounds.h"
#include "encoding/visible_text.h"
#include "host/cockpit/panel_layout.h"
#include "host/cockpit/suggest.h"
#include "host/elements/element_vocabulary.h"

namespace {

std::string Trimmed(const std::string& text) { return TrimBlanks(text); }

// Element indexes run 0 to this; a larger one is a typo, not an element.
constexpr long long kLastElementIndex = 4096;

// An element index as 'panelhost info' lists them; false for anything else,
// a number past kLastElementIndex too (it must not wrap round to a small one).
bool ParseElementIndex(const std::string& text, int* index) {
    long long number;
    // The range is checked while the number is still a long long; narrowing first could turn a
    // huge number into a valid index.
    if (!ParseWholeNumber(text, &number) || number < 0 || number > kLastElementIndex) return false;
    *index = static_cast<int>(number);
    return true;
}

// What a header of this kind must name. With takes_gauge false a target is refused; with
// needs_element false the "#N" part may be left out.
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
    {"failure", ExpectKind::kFailure, true, true},  {"cost", ExpectKind::kCost, false, true},
};

// "expect:KIND:GAUGE#N" into a column template.
bool ParseColumn(const std::string& header, Expectation* column, std::string* why) {
    // Skips the seven characters of "expect:". From "expect:Angle:GAUGE#3" this leaves
    // "Angle:GAUGE#3", which splits at the first colon into the kind "angle", in lower case, and
    // the target "GAUGE#3".
    std::string rest = header.substr(7);
    std::string kind_name = rest.substr(0, rest.find(':'));
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // non-ASCII bytes, hence the cast.
    for (char& c : kind_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string target = rest.find(':') == std::string::npos ? "" : rest.substr(rest.find(':') + 1);
    const KindName* kind = nullptr;
    for (const KindName& k : kKinds)
        if (kind_name == k.name) kind = &k;
    if (!kind) {
        std::vector<std::string> names;
        for (const KindName& k : kKinds) names.push_back(k.name);
        *why = "unknown expectation '" + kind_name + "'" + DidYouMean(kind_name, names) +
               " (expected lit, state, angle, reads, sound, event, failure or cost)";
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
    // Without a '#', hash is npos and the whole target becomes the gauge name.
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
        // The whole gauge is meant here, so column->element keeps its default.
        return true;
    }
    if (!ParseElementIndex(target.substr(hash + 1), &column->element)) {
        *why = "'" + target.substr(hash + 1) + "' is not an element index (0 to " + std::to_string(kLastElementIndex) +
               ", as 'panelhost info' lists them)";
        return false;
    }
    return true;
}

// "137.5±0.1", "137.5+-0.1" or "137.5".
bool ParseTolerant(const std::string& text, double* value, double* tolerance) {
    // In UTF-8 "±" is two bytes, as long as "+-", so one skip serves both. In "137.5±0.1" the sign
    // is at 5 and the tolerance starts at 7.
    size_t at = text.find("±");
    size_t skip = 2;
    if (at == std::string::npos) at = text.find("+-");
    if (at == std::string::npos) {
        *tolerance = 0.001;
        return ParseRealNumber(text, value);
    }
    if (text.compare(at, 2, "+-") == 0) skip = 2;
    // A tolerance of 0 is accepted and a negative one refused. The outputs may already be written
    // when this fails, so callers must drop them.
    return ParseRealNumber(Trimmed(text.substr(0, at)), value) && ParseRealNumber(Trimmed(text.substr(at + skip)), tolerance) &&
           *tolerance >= 0;
}

// Fills the value, word or tolerance that the kind uses; `e` must already carry the kind from its
// column. The refusals use the comma operator: they assign the message to *why, then return false.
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
        // A leading '#' measures the angle from another element. "#2+90±5" gives relative_to 2,
        // value 90 and tolerance 5; "#2" alone means an offset of 0 with the default tolerance.
        if (cell[0] == '#') {
            size_t end = cell.find_first_not_of("0123456789", 1);
            // When nothing follows the digits, end is npos and the oversized count just takes the
            // rest of the cell.
            if (!ParseElementIndex(cell.substr(1, end - 1), &e->relative_to))
                return *why = "'" + cell + "' must be #K+DEGREES±TOL, K an element index from 0 to " +
                              std::to_string(kLastElementIndex) + " as 'panelhost info' lists them",
                       false;
            std::string offset = end == std::string::npos ? "0" : cell.substr(end);
            // The '+' merely separates the offset from K, while a '-' stays as the number's sign.
            // "#2±5" has no offset, so a 0 is put in front to make "0±5".
            if (offset[0] == '+') offset.erase(0, 1);
            if (offset.compare(0, 2, "±") == 0 || offset.empty()) offset = "0" + offset;
            if (!ParseTolerant(offset, &e->value, &e->tolerance))
                return *why = "'" + cell + "' must be #K, #K+DEGREES or #K-DEGREES, with ±TOLERANCE", false;
            return true;
        }
        // An angle without '#' is absolute and is read just like a gauge reading.
        [[fallthrough]];
    case ExpectKind::kReads:
        if (!ParseTolerant(cell, &e->value, &e->tolerance))
            return *why = "'" + cell + "' must be a number with an optional ±TOLERANCE, e.g. 425±0.5", false;
        return true;
    case ExpectKind::kSound: {
        // Splits the cell at its first space: "volume -600" gives the word "volume" and the
        // argument "-600".
        e->word = cell.substr(0, cell.find(' '));
        std::string arg = cell.find(' ') == std::string::npos ? "" : Trimmed(cell.substr(cell.find(' ')));
        long long n = 1;
        bool number = ParseWholeNumber(arg, &n);
        // Two spellings are folded into others, so just "started" and "volume" are stored: "not
        // started" becomes started 0, and "muted" becomes volume -10000. The whole cell is
        // compared here because its first word alone would be "not".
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
        // "none" is kept in word and an id in value, so word must be looked at first. Ids run from
        // 1 to 32 bits, which a double holds exactly: 0x10169 is stored as 65897.
        if (cell == "none") e->word = "none";
        else if (ParseWholeNumber(cell, &id) && id > 0 && id <= 0xFFFFFFFFll) e->value = static_cast<double>(id);
        else return *why = "'" + cell + "' must be an event id (e.g. 0x10169) or none", false;
        return true;
    }
    case ExpectKind::kFailure: {
        FailureAction action;
        // The action is looked up just to validate the cell; the expectation keeps the state word
        // itself.
        if (!FailureActionOfState(cell.c_str(), &action))
            return *why = "'" + cell + "' must be " + WordsOf(FailureAction::kHold).state + ", " +
                          WordsOf(FailureAction::kHide).state + " or " + WordsOf(FailureAction::kNone).state,
                   false;
        e->word = cell;
        return true;
    }
    case ExpectKind::kCost: {
        long long most;
        // The "<=" is required: "<= 5000" gives 5000, while a bare "5000" leaves the limit empty
        // and is refused.
        const std::string limit = cell.compare(0, 2, "<=") == 0 ? Trimmed(cell.substr(2)) : "";
        if (limit.empty() || !ParseWholeNumber(limit, &most) || most < 0)
            return *why = "'" + cell + "' must be <=N, N the most instructions the gauge may run in one update", false;
        e->value = static_cast<double>(most);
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
        // A relative_to of 0 or more marks a relative angle. "#2+90±5" reads "element 2's angle
        // +90±5°", as %+g keeps the sign of the offset.
        if (e.relative_to >= 0)
            std::snprintf(text, sizeof text, "element %d's angle %+g±%g°", e.relative_to, e.value, e.tolerance);
        else
            std::snprintf(text, sizeof text, "%g±%g°", e.value, e.tolerance);
        return text;
    case ExpectKind::kReads: std::snprintf(text, sizeof text, "reads %g±%g", e.value, e.tolerance); return text;
    case ExpectKind::kSound:
        // The volume that ParseCell stores for "muted" is turned back into that word here.
        if (e.word == "volume") return e.value <= -10000 ? "muted (volume -10000)" : "volume " + std::to_string(static_cast<int>(e.value));
        if (e.value == 0) return "not started";
        return e.value == 1 ? "started once" : "started " + std::to_string(static_cast<int>(e.value)) + " times";
    case ExpectKind::kEvent:
        if (e.word == "none") return "no event";
        std::snprintf(text, sizeof text, "event 0x%X", static_cast<unsigned>(e.value));
        return text;
    case ExpectKind::kFailure: return e.word;
    case ExpectKind::kCost: std::snprintf(text, sizeof text, "at most %.0f instructions", e.value); return text;
    }
    return "";
}

namespace {

// The `expect:` columns, read for the scenario reader: each cell becomes an
// expectation at its row's time.
class ExpectationColumns : public ScenarioExtraColumns {
public:
    std::string Prefix() const override { return "expect:"; }
    bool AddColumn(const std::string& header, size_t* column, std::string* error) override {
        Expectation template_;
        if (!ParseColumn(header, &template_, error)) return false;
        *column = columns.size();
        columns.push_back(template_);
        return true;
    }
    bool ReadCell(size_t column, const std::string& cell, double time, int line, std::string* error) override {
        // Works on a copy, so what one cell sets, such as the word "none", does not carry over to
        // the next row of the column.
        Expectation e = columns[column];
        e.time = time;
        e.line = line;
        e.cell = cell;
        if (!ParseCell(cell, &e, error)) return false;
        found.push_back(e);
        return true;
    }

    std::vector<Expectation> columns;  // one per column, without a cell
    std::vector<Expectation> found;    // in file order
};

ScenarioReading CheckReading(ExpectationColumns* columns) {
    ScenarioReading reading;
    reading.refuse_unknown_columns = true;
    // A borrowed pointer: the columns object must outlive the reading.
    reading.extra = columns;
    reading.file_kind = "check file";
    return reading;
}

// What the scenario reader left to judge: a check that judges nothing must
// not pass.
bool TakeExpectations(const std::string& origin, ExpectationColumns& columns, CheckFile* check, std::string* error) {
    // Missing columns and empty columns get separate messages, because the remedy differs.
    if (columns.columns.empty()) {
        *error = origin + ": no expectation columns, so nothing would be checked (add one, e.g. "
                          "expect:lit:TVK_lamp.press; see 'panelhost check --help')";
        return false;
    }
    if (columns.found.empty()) {
        *error = origin + ": the expectation columns hold no cell, so nothing would be checked (write what must "
                          "hold in a row's expect: cell)";
        return false;
    }
    // The stable sort keeps file order among equal times: rows at 2, 1 and 2 s come out as 1, then
    // the two at 2 as written.
    std::stable_sort(columns.found.begin(), columns.found.end(),
                     [](const Expectation& a, const Expectation& b) { return a.time < b.time; });
    // The move must come before the call below, which looks at check->expectations.
    check->expectations = std::move(columns.found);
    return ExpectationsWithinFlight(*check, origin, error);
}

}  // namespace

bool ExpectationsWithinFlight(const CheckFile& check, const std::string& origin, std::string* error) {
    for (const Expectation& e : check.expectations) {
        // The small margin lets an expectation at the very end pass despite rounding: in a 10 s
        // flight t=10 is accepted and t=10.001 refused.
        if (e.time <= check.scenario.duration + 1e-9) continue;
        char text[160];
        // snprintf cuts a long column name to fit the buffer; the origin is added outside it and
        // stays whole.
        std::snprintf(text, sizeof text, ":%d: %s: t=%g s lies past the end of the flight (%g s), where it would never "
                      "be judged", e.line, e.column.c_str(), e.time, check.scenario.duration);
        *error = origin + text;
        return false;
    }
    return true;
}

bool ParseCheckFile(const std::string& text, const std::string& origin, CheckFile* check, std::string* error) {
    *check = CheckFile();
    ExpectationColumns columns;
    // The order matters: TakeExpectations needs the cells found and the flight's duration, so it
    // runs only after the scenario was read.
    return ParseScenario(text, origin, CheckReading(&columns), &check->scenario, error) &&
           TakeExpectations(origin, columns, check, error);
}

bool ReadCheckFile(const std::string& path, CheckFile* check, std::string* error) {
    *check = CheckFile();
    ExpectationColumns columns;
    // Takes the same two steps as ParseCheckFile, with the path as the origin in messages.
    const bool read = ReadScenarioFile(path, CheckReading(&columns), &check->scenario, error) &&
                      TakeExpectations(path, columns, check, error);
    // Messages quote cells: a short excerpt of each, never a whole long one.
    if (!read) *error = ShortMessage(*error);
    return read;
}
