// A flight: host variables over time, failure keys raised and cleared, and
// clicks, as the `fly` command plays them.
//
// Scenario CSV: a header row naming the columns, then one row per moment.
// Recorded logs are read as they come: a UTF-8 byte-order mark, any case in
// the header, a unit after a name ("airspeed (kt)", "Time (s)") when it is
// the variable's own, quoted cells. Columns the host does not know are
// skipped with one warning, or read as a variable with a column mapping.
//   time            seconds from the start, never going backwards
//   NAME or ID      a variable (see `panelhost --help`); values in the
//                   name's unit, raw for a numeric id; between two rows the
//                   value moves linearly; an empty cell leaves the variable
//                   to its neighbouring rows
//   failure:KEY     1 raises failure key KEY at that time, 0 clears it
//   click           "X:Y", a click at that panel point at that time
// Where what happens between rows is played, and what happens after a
// track's last row: scenario_player.h.
// Lines starting with '#' are comments.
//
// X-Plane's data output file (Data.txt) is read too, told by its header row
// of '|'-separated cells: its time from the first row and the columns that
// carry a host variable (xplane_data.h), the rest skipped with a warning;
// a column added by hand (expect:, failure:KEY) reads as in CSV.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ScenarioPoint {
    double time;
    double value;  // raw host units
};

struct ScenarioTrack {
    uint32_t var_id;
    std::vector<ScenarioPoint> points;
    // Where the header named it by a numeric id ("FILE:ROW: column N ('0x94'): "),
    // empty when by name: a raw id must be one a loaded module uses.
    std::string raw_id_where;
};

struct ScenarioFailure {
    double time;
    uint32_t key;
    bool active;
};

struct ScenarioClick {
    double time;
    int x, y;
};

struct Scenario {
    std::string name;
    std::vector<std::string> notes;     // how the file was read, e.g. an X-Plane log's columns
    std::vector<std::string> warnings;  // e.g. the columns skipped
    double duration = 0;
    std::vector<ScenarioTrack> tracks;
    std::vector<ScenarioFailure> failures;  // by time
    std::vector<ScenarioClick> clicks;      // by time
};

// Empty when every track named by a numeric id is one of `used` (the loaded
// panel's variables), else the first that is not, with its file, row and
// column. Checked where the panel and the scenario meet, before flying.
std::string UnusedVariableProblem(const Scenario& scenario, const std::vector<uint32_t>& used);

// Value of a track at time t: linear between points, held beyond the ends.
double TrackValue(const ScenarioTrack& track, double t);

// Columns a reader built on this one takes for itself (the check reader's
// `expect:` columns): the scenario reader reads the file as ever (byte-order
// mark, line ends, quotes, the time in any column) and hands these columns'
// header and cells over.
class ScenarioExtraColumns {
public:
    virtual ~ScenarioExtraColumns() = default;
    // What their headers start with, in lower case ("expect:"); a header
    // starting so in any case is theirs.
    virtual std::string Prefix() const = 0;
    // Takes the column; its number for ReadCell, or false with a message.
    virtual bool AddColumn(const std::string& header, size_t* column, std::string* error) = 0;
    // A cell of the column that is not empty, at its row's time and line;
    // false with a message.
    virtual bool ReadCell(size_t column, const std::string& cell, double time, int line, std::string* error) = 0;
};

// How to read a log's columns beyond the names the host knows.
struct ScenarioReading {
    // Header (lower case, as written) -> variable name or id it carries.
    std::vector<std::pair<std::string, std::string>> column_map;
    // A column the host does not know is skipped with a warning (a recorded
    // log holds many), or refused (a check file, where a misspelt column
    // would leave its values out unnoticed).
    bool refuse_unknown_columns = false;
    ScenarioExtraColumns* extra = nullptr;  // not owned; may be null
    const char* file_kind = "scenario file";  // what messages call the file
};

// Adds "COLUMN=VAR" to the mappings; false with a message for a bad one.
bool AddColumnMapping(const std::string& text, ScenarioReading* reading, std::string* error);

bool ReadScenarioFile(const std::string& path, const ScenarioReading& reading, Scenario* scenario,
                      std::string* error);
bool ParseScenario(const std::string& text, const std::string& origin, const ScenarioReading& reading,
                   Scenario* scenario, std::string* error);
inline bool ParseScenario(const std::string& text, const std::string& origin, Scenario* scenario,
                          std::string* error) {
    return ParseScenario(text, origin, ScenarioReading(), scenario, error);
}

// The built-in flight: take-off with flaps out past 150 kt, flaps up, climb
// to high speed and Mach, clicks on the index buttons, a failure, an oil
// pressure loss, and power off so the OFF flag shows.
Scenario DefaultScenario();
