#include "host/flight/scenario.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/cockpit/panel_layout.h"
#include "host/cockpit/variable_names.h"
#include "encoding/number_text.h"

double TrackValue(const ScenarioTrack& track, double t) {
    const auto& p = track.points;
    if (p.empty()) return 0.0;
    if (t <= p.front().time) return p.front().value;
    if (t >= p.back().time) return p.back().value;
    size_t i = 1;
    while (p[i].time < t) ++i;
    double span = p[i].time - p[i - 1].time;
    if (span <= 0) return p[i].value;
    return p[i - 1].value + (p[i].value - p[i - 1].value) * (t - p[i - 1].time) / span;
}

namespace {

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) {
        cell.erase(0, cell.find_first_not_of(" \t\r"));
        cell.erase(cell.find_last_not_of(" \t\r") + 1);
        cells.push_back(cell);
    }
    if (!line.empty() && line.back() == ',') cells.push_back("");
    return cells;
}

enum class ColumnKind { kVariable, kFailure, kClick };

struct Column {
    ColumnKind kind;
    uint32_t id;  // variable id or failure key
    bool by_name;
    size_t track;
};

}  // namespace

bool ParseScenario(const std::string& text, const std::string& origin, Scenario* scenario, std::string* error) {
    *scenario = Scenario();
    scenario->name = origin;
    std::istringstream lines(text);
    std::string line;
    std::vector<Column> columns;
    bool have_header = false;
    double last_time = -1;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string where = origin + ":" + std::to_string(number) + ": ";
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        std::vector<std::string> cells = SplitCsv(line);
        if (!have_header) {
            if (cells.empty() || cells[0] != "time") {
                *error = where + "the first row must name the columns, starting with 'time'";
                return false;
            }
            for (size_t c = 1; c < cells.size(); ++c) {
                const std::string& name = cells[c];
                if (name == "click") {
                    columns.push_back({ColumnKind::kClick, 0, false, 0});
                } else if (name.rfind("failure:", 0) == 0) {
                    long long key;
                    if (!ParseWholeNumber(name.substr(8), &key) || key <= 0 || key > 0xFFFFFFFFll) {
                        *error = where + "column '" + name + "': failure key must be a positive number";
                        return false;
                    }
                    columns.push_back({ColumnKind::kFailure, static_cast<uint32_t>(key), false, 0});
                } else {
                    uint32_t id;
                    std::string why;
                    if (!ParseVariableId(name, &id, &why)) {
                        *error = where + "column '" + name + "': " + why;
                        return false;
                    }
                    long long numeric;
                    bool by_name = !ParseWholeNumber(name, &numeric);
                    columns.push_back({ColumnKind::kVariable, id, by_name, scenario->tracks.size()});
                    scenario->tracks.push_back({id, {}});
                }
            }
            have_header = true;
            continue;
        }
        if (cells.size() > columns.size() + 1) {
            *error = where + "more cells than the header names (" + std::to_string(columns.size() + 1) + ")";
            return false;
        }
        double time;
        if (!ParseRealNumber(cells[0], &time) || time < 0 || time > 36000) {
            *error = where + "time '" + cells[0] + "' must be a number of seconds from 0 to 36000";
            return false;
        }
        if (time < last_time) {
            *error = where + "times must not go backwards";
            return false;
        }
        last_time = time;
        for (size_t c = 1; c < cells.size(); ++c) {
            const std::string& cell = cells[c];
            if (cell.empty()) continue;
            const Column& col = columns[c - 1];
            if (col.kind == ColumnKind::kClick) {
                int x, y;
                if (!ParseClickPoint(cell, &x, &y)) {
                    *error = where + "click '" + cell + "' must be written X:Y in panel pixels";
                    return false;
                }
                scenario->clicks.push_back({time, x, y});
                continue;
            }
            double value;
            if (!ParseRealNumber(cell, &value)) {
                *error = where + "'" + cell + "' is not a number";
                return false;
            }
            if (col.kind == ColumnKind::kFailure) {
                if (value != 0.0 && value != 1.0) {
                    *error = where + "failure cell '" + cell + "' must be 1 (raise) or 0 (clear)";
                    return false;
                }
                scenario->failures.push_back({time, col.id, value == 1.0});
            } else {
                scenario->tracks[col.track].points.push_back({time, ToRaw(col.id, value, col.by_name)});
            }
        }
        scenario->duration = time;
    }
    if (!have_header || last_time < 0) {
        *error = origin + ": the scenario has no rows (expected a header 'time,...' and one row per moment)";
        return false;
    }
    return true;
}

bool ReadScenarioFile(const std::string& path, Scenario* scenario, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = path + ": cannot open the scenario file";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return ParseScenario(text.str(), path, scenario, error);
}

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
    std::string error;
    ParseScenario(kFlight, "default flight", &scenario, &error);
    return scenario;
}
