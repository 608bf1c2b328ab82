/*
 * Turns a flight written as a table into tracks of values, failures and clicks ordered by time.
 * ParseScenario resolves the header row into Columns, by CSV or X-Plane rules, then reads each
 * later row through them and stops at the first fault with a message that says where it is.
 * ReadScenarioFile adds the file reading and its limits, DefaultScenario parses a built-in table,
 * and TrackValue reads a track back at a given time. AddColumnMapping must run before parsing,
 * since mappings are consulted while the header is read.
 */
#include "host/flight/scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "host/cockpit/panel_layout.h"
#include "host/cockpit/suggest.h"
#include "host/cockpit/variable_names.h"
#include "host/flight/xplane_data.h"
#include "encoding/number_text.h"
#include "encoding/regular_file.h"
#include "encoding/text_bounds.h"
#include "encoding/visible_text.h"

// Holds the first value before the first point and the last value after the last, and goes in a
// straight line between. Points 2 s: 0 and 9 s: 175 give 0 + 175 * 3.5 / 7 = 87.5 at 5.5 s. The
// points must be in order of time, which ParseScenario ensures; a track without points reads 0.
double TrackValue(const ScenarioTrack& track, double t) {
    const auto& p = track.points;
    if (p.empty()) return 0.0;
    if (t <= p.front().time) return p.front().value;
    if (t >= p.back().time) return p.back().value;
    // The first point later than t: a long log is searched, not walked.
    auto later = std::upper_bound(p.begin(), p.end(), t, [](double at, const ScenarioPoint& q) { return at < q.time; });
    // The two tests above leave `t` strictly between the ends, so `later` is neither the first
    // point nor the end, and the point before it exists. Of two points at the same inner time the
    // second is used from that time on, which makes a step.
    const ScenarioPoint& b = *later;
    const ScenarioPoint& a = *(later - 1);
    double span = b.time - a.time;
    if (span <= 0) return b.value;
    return a.value + (b.value - a.value) * (t - a.time) / span;
}

namespace {

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which bytes above 127 become where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Splits a CSV line into cells: quoted cells may hold commas and doubled
// quotes. False with a message for a quote left open.
bool SplitCsv(const std::string& line, std::vector<std::string>* cells, std::string* error) {
    // Starts with one cell, so a line without commas still gives a cell. `was_quoted` lasts until
    // the next comma, because it decides whether the finished cell is trimmed.
    cells->assign(1, "");
    bool quoted = false, was_quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // A doubled quote inside a quoted cell adds one quote, and the index skips the second:
            // "a ""b""" reads as a "b".
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') cells->back() += line[++i];
            else if (c == '"') quoted = false;
            else cells->back() += c;
        } else if (c == '"' && Trim(cells->back()).empty()) {
            // A quote opens a quoted cell only when nothing but blanks stands before it, and those
            // blanks are dropped. One further on, as in 5", is plain text.
            quoted = was_quoted = true;
            cells->back().clear();
        } else if (c == ',') {
            // Blanks inside quotes belong to the cell, so only unquoted cells are trimmed.
            if (!was_quoted) cells->back() = Trim(cells->back());
            cells->push_back("");
            was_quoted = false;
        } else if (!(was_quoted && (c == ' ' || c == '\t' || c == '\r'))) {
            // Blanks between a closing quote and the next comma do not get here, nor does the
            // carriage return of a Windows line end.
            cells->back() += c;
        }
    }
    if (quoted) {
        *error = "a quoted cell is not closed on its line";
        return false;
    }
    // The last cell has no comma after it, so it gets its trimming here.
    if (!was_quoted) cells->back() = Trim(cells->back());
    return true;
}

// A NUL or control character: what a binary file or a broken export holds.
bool HasJunk(const std::string& cell, std::string* what) {
    // Read as unsigned, so that the bytes of UTF-8 letters do not turn negative and pass for
    // control characters.
    for (unsigned char c : cell) {
        if (c == 0) return *what = "holds a NUL byte", true;
        // A carriage return counts as well; SplitCsv has already removed one at the end of a line.
        if (c < 0x20 && c != '\t') return *what = "holds a control character", true;
    }
    return false;
}

// "airspeed (kt)" -> name "airspeed", unit "kt".
void SplitUnit(const std::string& header, std::string* name, std::string* unit) {
    *name = header;
    unit->clear();
    // Takes the last bracket, so "a (b) (kt)" gives the name "a (b)" and the unit "kt". A header
    // that is only "(kt)" stays whole, as it would leave no name.
    size_t open = header.rfind('(');
    if (header.empty() || header.back() != ')' || open == std::string::npos || open == 0) return;
    *name = Trim(header.substr(0, open));
    *unit = Lower(Trim(header.substr(open + 1, header.size() - open - 2)));
}

// True when `unit` is what the named variable's values are given in.
bool UnitMatches(const std::string& name, const std::string& unit) {
    // A header without a unit is accepted, and its values are taken in the variable's own unit.
    if (unit.empty()) return true;
    for (const NamedVariable& v : NamedVariables()) {
        if (name != v.name) continue;
        std::string own = Lower(v.unit);
        // The first word of a unit is enough: "mach" matches "Mach number".
        return unit == own || unit == own.substr(0, own.find(' '));
    }
    // Names that are not in the table, and the empty name passed for numeric ids, have only raw
    // values.
    return unit == "raw";
}

// kExtra: a column of the reader built on this one (ScenarioReading::extra).
enum class ColumnKind { kTime, kVariable, kFailure, kClick, kExtra, kSkipped };

// What one header cell resolved to. Its position among the columns is the position of its cells in
// each row, so skipped columns are kept as well.
struct Column {
    ColumnKind kind = ColumnKind::kSkipped;
    std::string header;
    std::string target;  // what it names, as written without case and unit: "airspeed", "time"
    uint32_t id = 0;  // variable id or failure key
    bool by_name = false;
    size_t track = 0;  // the variable's track, or the extra reader's column
    double scale = 1.0;  // the variable's units per unit of the column
    std::string note;    // how an X-Plane column is read: "_Vind,_kias as airspeed"
};

// What a header cell names; false with a message for a column that can
// never be right (a wrong unit, a bad failure key).
bool ReadColumn(const std::string& header, const ScenarioReading& reading, Column* column, std::string* error) {
    *column = Column();
    column->kind = ColumnKind::kSkipped;
    column->header = header;
    std::string name, unit;
    SplitUnit(Lower(header), &name, &unit);
    column->target = name;
    // The extra reader's prefix is tried before anything else, so neither a mapping nor a built-in
    // name can claim such a column.
    if (reading.extra && Lower(header).rfind(reading.extra->Prefix(), 0) == 0) {
        column->kind = ColumnKind::kExtra;
        column->target = Lower(header);
        return reading.extra->AddColumn(header, &column->track, error);
    }
    // Mappings come before the built-in names, so one can redirect even a column the host knows. A
    // mapping for "ias" also matches "IAS (kt)". The header's unit is not compared here: the cells
    // are read in the target variable's own unit.
    for (const auto& mapped : reading.column_map) {
        if (mapped.first != Lower(header) && mapped.first != name) continue;
        column->kind = ColumnKind::kVariable;
        column->target = Lower(mapped.second);
        long long numeric;
        // A number stands for a variable id, whose cells are raw values; a name means cells in the
        // variable's unit. ToRaw and ValueProblem are told which it is.
        column->by_name = !ParseWholeNumber(mapped.second, &numeric);
        return ParseVariableId(mapped.second, &column->id, error);
    }
    if (name == "time") {
        column->kind = ColumnKind::kTime;
        if (unit.empty() || unit == "s" || unit == "sec" || unit == "seconds") return true;
        *error = "time must be in seconds, not " + unit;
        return false;
    }
    if (name == "click") {
        column->kind = ColumnKind::kClick;
        return true;
    }
    if (name.rfind("failure:", 0) == 0) {
        long long key;
        // The key is stored in 32 bits, so it must lie between 1 and 4294967295.
        if (!ParseWholeNumber(name.substr(8), &key) || key <= 0 || key > 0xFFFFFFFFll) {
            *error = "failure key must be a positive number";
            return false;
        }
        column->kind = ColumnKind::kFailure;
        column->id = static_cast<uint32_t>(key);
        return true;
    }
    std::string unknown;
    // An unknown name is no error at this point. The column stays skipped and ParseScenario
    // decides whether to refuse it or to warn; the message in `unknown` is dropped.
    if (!ParseVariableId(name, &column->id, &unknown)) return true;  // skipped
    long long numeric;
    column->by_name = !ParseWholeNumber(name, &numeric);
    // An id written as a number passes an empty name, so the only unit it may carry is "raw".
    if (UnitMatches(column->by_name ? name : "", unit)) {
        column->kind = ColumnKind::kVariable;
        return true;
    }
    *error = "the unit '" + unit + "' is not " + name + "'s (see panelhost --help for each variable's unit)";
    return false;
}

// What an X-Plane header carries: a column mapping first, then the columns
// the host reads without being told; the rest are skipped.
bool ReadXPlaneColumn(const std::string& header, const ScenarioReading& reading, Column* column, std::string* error) {
    // X-Plane's names hold no ':'; one that does was added to the log by
    // hand (a check's expect: column, a failure:KEY) and reads as in CSV.
    if (header.find(':') != std::string::npos) return ReadColumn(header, reading, column, error);
    *column = Column();
    column->header = header;
    column->target = Lower(header);
    for (const auto& mapped : reading.column_map) {
        // Only the whole header is compared here, without splitting off a unit. Mappings come
        // first, so they override the known X-Plane columns.
        if (mapped.first != Lower(header)) continue;
        column->kind = ColumnKind::kVariable;
        column->target = Lower(mapped.second);
        column->note = header + " as " + mapped.second;
        long long numeric;
        column->by_name = !ParseWholeNumber(mapped.second, &numeric);
        return ParseVariableId(mapped.second, &column->id, error);
    }
    const XPlaneColumn* known = KnownXPlaneColumn(header);
    // The column keeps its default kind, skipped, and the caller lists it in its warning.
    if (!known) return true;
    column->target = known->variable;
    // `why` may be an empty text, and then no brackets are added.
    column->note = header + " as " + known->variable + (*known->why ? std::string(" (") + known->why + ")" : "");
    if (column->target == "time") {
        column->kind = ColumnKind::kTime;
        return true;
    }
    column->kind = ColumnKind::kVariable;
    column->by_name = true;
    // Brings the cells to the variable's unit before they are checked and converted to raw.
    column->scale = known->scale;
    return ParseVariableId(known->variable, &column->id, error);
}

// " (did you mean 'X'?)" for a header near one the reader knows: a
// variable's name, time or click, or a failure: or extra column whose
// first word is mistyped.
std::string NearColumn(const std::string& header, const ScenarioReading& reading) {
    std::string name, unit;
    SplitUnit(Trim(header), &name, &unit);
    const size_t colon = name.find(':');
    // Only the word before the colon is compared and the rest is carried over, so a hint for
    // "failur:6" would read 'failure:6'.
    if (colon != std::string::npos) {
        std::vector<std::string> heads = {"failure"};
        if (reading.extra) heads.push_back(reading.extra->Prefix().substr(0, reading.extra->Prefix().find(':')));
        const std::string head = ClosestMatch(name.substr(0, colon), heads);
        return head.empty() ? "" : " (did you mean '" + head + name.substr(colon) + "'?)";
    }
    std::vector<std::string> names = {"time", "click"};
    for (const NamedVariable& v : NamedVariables()) names.push_back(v.name);
    return DidYouMean(name, names);
}

// Two columns for one thing, e.g. "Airspeed" and "airspeed (kt)": which
// should win is anyone's guess.
bool SameTarget(const Column& a, const Column& b) {
    // Skipped columns may repeat, since nothing is read from them.
    return a.kind == b.kind && a.kind != ColumnKind::kSkipped && a.target == b.target;
}

}  // namespace

bool AddColumnMapping(const std::string& text, ScenarioReading* reading, std::string* error) {
    // Splits at the first '=', so a header that itself holds one cannot be mapped. An empty column
    // name is refused.
    size_t eq = text.find('=');
    uint32_t id;
    if (eq == std::string::npos || eq == 0) {
        *error = "--map '" + text + "' must be written COLUMN=VAR, e.g. 'IAS (kt)=airspeed'";
        return false;
    }
    // The id serves only to reject a bad variable right away. The mapping keeps the text, because
    // the header reader needs to see whether it was a name or a number.
    if (!ParseVariableId(text.substr(eq + 1), &id, error)) return false;
    // Stored in lower case, since headers are lowered before they are compared with it.
    reading->column_map.push_back({Lower(Trim(text.substr(0, eq))), text.substr(eq + 1)});
    return true;
}

// Clears the scenario first and fills it row by row, so after a failure it holds only what came
// before the fault. The first line that is neither blank nor a '#' comment is the header.
bool ParseScenario(const std::string& text, const std::string& origin, const ScenarioReading& reading,
                   Scenario* scenario, std::string* error) {
    *scenario = Scenario();
    scenario->name = origin;
    // A byte-order mark, as spreadsheet programs write, is not part of the header.
    const size_t bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::istringstream lines(text.substr(bom));
    std::string line;
    std::vector<Column> columns;
    size_t time_column = 0;
    bool have_header = false;
    // X-Plane's data output, told from CSV by its header row; its time runs
    // from the simulator's start, so the flight starts at its first row.
    bool xplane = false;
    std::vector<std::string> xplane_header;
    double time_origin = 0;
    // Negative until a row has been read: accepted times are 0 or more, so this also tells the
    // first row from later ones.
    double last_time = -1;
    std::vector<std::string> cells;
    // Blank lines and comments are counted too, so messages give the line number an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string where = origin + ":" + std::to_string(number) + ": ";
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        std::string why;
        // Decided once, on the header, and kept for the rest of the text.
        if (!have_header) xplane = LooksLikeXPlaneData(line);
        if (xplane) {
            cells = SplitXPlaneRow(line);
        } else if (!SplitCsv(line, &cells, &why)) {
            *error = where + why;
            return false;
        }
        // Counts columns from 1 and adds the header's name once the whole header has been read.
        auto at = [&](size_t c) {
            const std::string header = have_header && c < columns.size() ? " ('" + columns[c].header + "')" : "";
            return where + "column " + std::to_string(c + 1) + header + ": ";
        };
        // Comes before the cells are given a meaning, so a binary file is reported as such and not
        // as an odd column name.
        for (size_t c = 0; c < cells.size(); ++c) {
            if (HasJunk(cells[c], &why)) {
                *error = at(c) + "the cell " + why + "; is this a CSV text file?";
                return false;
            }
        }
        if (!have_header) {
            std::vector<std::string> skipped, read;
            bool time_seen = false;
            size_t driving = 0;  // columns of variables, failure keys and clicks
            for (size_t c = 0; c < cells.size(); ++c) {
                Column column;
                if (!(xplane ? ReadXPlaneColumn(cells[c], reading, &column, &why)
                             : ReadColumn(cells[c], reading, &column, &why))) {
                    *error = at(c) + "'" + cells[c] + "': " + why;
                    return false;
                }
                // Compares with every earlier column, so the message can name the one that is
                // repeated.
                for (size_t d = 0; d < columns.size(); ++d) {
                    if (!SameTarget(columns[d], column)) continue;
                    *error = at(c) + "'" + cells[c] + "' repeats column " + std::to_string(d + 1) + " ('" +
                             columns[d].header + "')";
                    return false;
                }
                if (column.kind == ColumnKind::kTime) time_seen = true, time_column = c;
                // X-Plane writes many columns the host has no use for; only
                // one added by hand can be misspelt.
                const bool refused = !xplane || cells[c].find(':') != std::string::npos;
                if (column.kind == ColumnKind::kSkipped && reading.refuse_unknown_columns && refused) {
                    *error = at(c) + "'" + cells[c] + "' is not a column the host knows" +
                             NearColumn(cells[c], reading) + "; columns: time, a variable (see panelhost --help), "
                             "failure:KEY, click" + (reading.extra ? ", " + reading.extra->Prefix() + "..." : "");
                    return false;
                }
                if (column.kind == ColumnKind::kSkipped)
                    skipped.push_back(xplane ? cells[c] : "'" + cells[c] + "'" + NearColumn(cells[c], reading));
                if (!column.note.empty()) read.push_back(column.note);
                // Time moves nothing by itself, and extra columns belong to another reader, so a
                // table with only these is refused below.
                if (column.kind != ColumnKind::kTime && column.kind != ColumnKind::kSkipped &&
                    column.kind != ColumnKind::kExtra)
                    ++driving;
                if (column.kind == ColumnKind::kVariable) {
                    column.track = scenario->tracks.size();
                    // The track's number is taken before it is added, so it points at the new
                    // track. Only a column given by numeric id records its place;
                    // UnusedVariableProblem uses that text both as a mark and as the start of its
                    // message.
                    scenario->tracks.push_back({column.id, {}, column.by_name ? "" : where + "column " + std::to_string(c + 1) + " ('" + cells[c] + "'): "});
                }
                // Skipped columns are added too, or the cells of later rows would be matched with
                // the wrong columns.
                columns.push_back(column);
            }
            std::string skipped_list;
            for (const std::string& s : skipped) skipped_list += (skipped_list.empty() ? "" : ", ") + s;
            if (!time_seen) {
                *error = where + (xplane ? "this X-Plane data output ('|' between the header's cells) has no "
                                           "'_totl,_time' column; tick the times row in X-Plane's data output "
                                           "settings"
                                         : "the first row must name the columns, with one named 'time' (seconds)");
                return false;
            }
            if (driving == 0) {
                *error = where + (xplane ? "no column of this X-Plane data output carries a host variable (skipped: " +
                                               ShortList(skipped, 6) + "); map one with --map \"COLUMN=VAR\""
                                         : "no column names a variable, failure key or click" +
                                               (skipped.empty() ? "" : " (not known: " + skipped_list +
                                                                           "); map one with --map COLUMN=VAR"));
                return false;
            }
            if (xplane) {
                scenario->notes.push_back(origin + ": reading X-Plane data output: " + ShortList(read, read.size()));
                if (!skipped.empty())
                    scenario->warnings.push_back(origin + ": skipped " + std::to_string(skipped.size()) +
                                                 " X-Plane columns the host does not read: " + ShortList(skipped, 6) +
                                                 " (read one with --map \"COLUMN=VAR\")");
                // Kept to recognise the same header when it turns up again among the rows.
                xplane_header = cells;
            } else if (!skipped.empty()) {
                scenario->warnings.push_back(origin + ": skipped columns the host does not know: " + skipped_list +
                                             " (read one with --map COLUMN=VAR)");
            }
            have_header = true;
            continue;
        }
        if (xplane) {
            // X-Plane writes its header again when its data output starts
            // again; a different one means different columns from here on.
            if (cells == xplane_header) continue;
            // X-Plane's header names hold commas, as in "_totl,_time", while its data cells hold
            // plain numbers, so a comma marks a new header.
            for (const std::string& cell : cells) {
                if (cell.find(',') == std::string::npos) continue;
                *error = where + "the columns change here (X-Plane wrote a new header when its data output "
                                 "settings changed); fly the rows before and after it as two logs";
                return false;
            }
            // X-Plane rows must match the header exactly, whereas a CSV row may be shorter.
            if (cells.size() != columns.size()) {
                *error = where + "the row has " + std::to_string(cells.size()) +
                         (cells.size() == 1 ? " cell" : " cells") + " where the header names " +
                         std::to_string(columns.size()) + " (is the log cut short?)";
                return false;
            }
        }
        // A shorter row is accepted: its missing cells count as empty and change nothing. Past
        // this test every cell has a column, so `columns[c]` below stays in range.
        if (cells.size() > columns.size()) {
            *error = where + "more cells than the header names (" + std::to_string(columns.size()) + ")";
            return false;
        }
        double time;
        // A row too short to reach the time column gives an empty text here, so the index is not
        // used out of range.
        const std::string& time_cell = time_column < cells.size() ? cells[time_column] : "";
        if (xplane) {
            if (!ParseRealNumber(time_cell, &time)) {
                *error = at(time_column) + "'" + time_cell + "' is not a number";
                return false;
            }
            // True only on the first row, which becomes time 0: rows at 812.5 and 815 are read as
            // 0 and 2.5.
            if (last_time < 0) time_origin = time;
            time -= time_origin;
            if (time > 36000) {
                *error = at(time_column) + "the log runs past 10 hours (36000 s) from its first row";
                return false;
            }
        } else if (!ParseRealNumber(time_cell, &time) || time < 0 || time > 36000) {
            *error = at(time_column) + "time '" + time_cell + "' must be a number of seconds from 0 to 36000";
            return false;
        }
        // Equal times are allowed and make a step in a track. Refusing earlier ones keeps the
        // points sorted, which the search in TrackValue needs. It also catches an X-Plane time
        // before the first row's, which would be negative.
        if (time < last_time) {
            char text[96];
            // Adds the origin back, so the message shows the times as they stand in the log; for
            // CSV the origin is 0.
            std::snprintf(text, sizeof text, "time %g goes backwards (the row before is at %g)", time + time_origin,
                          last_time + time_origin);
            *error = at(time_column) + text;
            return false;
        }
        last_time = time;
        for (size_t c = 0; c < cells.size(); ++c) {
            const std::string& cell = cells[c];
            const Column& col = columns[c];
            // An empty cell adds no point, so the track runs straight from the last value given to
            // the next. It does not hold the old value: for that, the value must be repeated just
            // before the change.
            if (cell.empty() || col.kind == ColumnKind::kSkipped || col.kind == ColumnKind::kTime) continue;
            if (col.kind == ColumnKind::kExtra) {
                if (!reading.extra->ReadCell(col.track, cell, time, number, &why)) {
                    *error = at(c) + why;
                    return false;
                }
                // The extra reader has taken the cell, which need not be a number, so the number
                // test below must not see it.
                continue;
            }
            if (col.kind == ColumnKind::kClick) {
                int x, y;
                if (!ParseClickPoint(cell, &x, &y)) {
                    *error = at(c) + "click '" + cell + "' must be written X:Y in panel pixels";
                    return false;
                }
                scenario->clicks.push_back({time, x, y});
                continue;
            }
            double value;
            if (!ParseRealNumber(cell, &value)) {
                *error = at(c) + "'" + cell + "' is not a number";
                return false;
            }
            if (col.kind == ColumnKind::kFailure) {
                // Cells for failures are commands at a moment, not values in between, so anything
                // but 0 and 1 is refused and an empty cell leaves the failure as it was.
                if (value != 0.0 && value != 1.0) {
                    *error = at(c) + "failure cell '" + cell + "' must be 1 (raise) or 0 (clear)";
                    return false;
                }
                scenario->failures.push_back({time, col.id, value == 1.0});
            } else {
                // Checked after scaling, in the variable's unit: with a scale of 0.5 a cell of 300
                // is checked, and then converted, as 150.
                const std::string problem = ValueProblem(col.id, value * col.scale, col.by_name);
                if (!problem.empty()) {
                    *error = at(c) + problem;
                    return false;
                }
                // Points are stored as raw values, so TrackValue interpolates between raw values
                // and its result needs no conversion.
                scenario->tracks[col.track].points.push_back({time, ToRaw(col.id, value * col.scale, col.by_name)});
            }
        }
        // Ends up as the last row's time, so a last row with nothing but a time makes the flight
        // longer.
        scenario->duration = time;
    }
    // Covers a text with nothing but blanks and comments as well as a header without rows.
    if (!have_header || last_time < 0) {
        *error = origin + ": the scenario has no rows (expected a header 'time,...' and one row per moment)";
        return false;
    }
    return true;
}

bool ReadScenarioFile(const std::string& path, const ScenarioReading& reading, Scenario* scenario,
                      std::string* error) {
    std::string text;
    // The size limit applies while the file is read and the limits on its text after that, so
    // parsing starts only on a table within both.
    if (!ReadRegularFile(path, reading.file_kind, kTableBounds.most_bytes, &text, error) ||
        !CheckTextBounds(text, path, kTableBounds, error))
        return false;
    // Messages and warnings quote cells: a short excerpt of each, never a whole long one.
    const bool read = ParseScenario(text, path, reading, scenario, error);
    if (!read) *error = ShortMessage(*error);
    for (std::string& warning : scenario->warnings) warning = ShortMessage(warning);
    return read;
}

// Empty cells interpolate, so a value that should change quickly is repeated first. Flaps are
// 16383 at 0 s and again at 12 s, then 0 at 13 s, so they retract within one second; without the
// row at 12 s they would creep in over thirteen. Power does the same with 1 at 47 s and 0 at 48 s.
Scenario DefaultScenario() {
    // Times in seconds; speeds in knots, oil pressure in psi, Mach numbers.
    static const char kFlight[] =
        "time,airspeed,mach,flaps,oil_pressure,power,index_speed,failure:6,click\n"
        "0,0,0,16383,60,1,140,,\n"          // lined up, flaps out, index at 140 kt
        "2,0,0,,,,,,\n"
        "9,175,0.27,,,,,,\n"                // past 150 kt with flaps out: overspeed lamp
        "12,180,,16383,,,,,\n"
        "13,185,0.28,0,,,,,\n"              // flaps up: the lamp goes dark
        "14,,,,,,,,268:275\n"               // index raised by a click
        "14.5,,,,,,,,268:275\n"
        "15,,,,,,,,230:275\n"               // and lowered once
        "28,520,1.2,,,,,,\n"                // climb and accelerate
        "34,790,2.1,,,,,,\n"
        "38,600,1.6,,60,,,,\n"
        "39,,,,,,,1,\n"                     // failure key 6: the Mach card and disc hold
        "41,560,1.5,,,,,0,\n"
        "44,540,1.4,,10,,,,\n"              // oil pressure lost: the pressure lamp lights
        "47,520,1.3,,,1,,,\n"
        "48,,,,,0,,,\n"                     // power off: the OFF flag shows
        "52,500,1.25,,10,0,,,\n";
    Scenario scenario;
    // Neither the message nor the result of the parse reaches the caller, so an edited table must
    // still follow the rules ParseScenario checks.
    std::string error;
    ParseScenario(kFlight, "default flight", &scenario, &error);
    return scenario;
}

// Returns the first problem found, or an empty text when there is none.
std::string UnusedVariableProblem(const Scenario& scenario, const std::vector<uint32_t>& used) {
    for (const ScenarioTrack& track : scenario.tracks) {
        // An empty place means the column gave its variable by name; such a track passes even when
        // the panel does not use it.
        if (track.raw_id_where.empty()) continue;
        const std::string problem = UnusedIdProblem(track.var_id, used);
        if (!problem.empty()) return track.raw_id_where + problem;
    }
    return "";
}
