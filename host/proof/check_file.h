// A check file: a scenario CSV whose extra `expect:` columns say what the
// panel must show at that row's time. The scenario reader reads the file and
// hands the `expect:` columns to this layer.
//
//   expect:lit:GAUGE              1 lit, 0 dark (the gauge's first icon)
//   expect:state:GAUGE#N          icon state of element N
//   expect:angle:GAUGE#N          needle angle in degrees, "137.5±0.1"; or
//                                 relative to element K: "#K-60±0.01"
//   expect:reads:GAUGE#N          the needle's angle read back on its own
//                                 calibration table, "425±0.5"
//   expect:sound:GAUGE            "started" (once since the column's row
//                                 before), "started N", "not started",
//                                 "muted", "volume N"
//   expect:event                  the event the row's click sent, "0x10169",
//                                 or "none"
//   expect:failure:GAUGE#N        "held", "hidden" or "none"
//   expect:cost:GAUGE             "<=N": the guest instructions the gauge ran
//                                 in that step's update, all its routines and
//                                 value callbacks, at most N
//
// N is the element's index in drawing order, bottom first, as `info` lists
// them. "+-" may stand for "±"; without one the tolerance is 0.001.
#pragma once

#include <string>
#include <vector>

#include "host/flight/scenario.h"

enum class ExpectKind { kLit, kState, kAngle, kReads, kSound, kEvent, kFailure, kCost };

struct Expectation {
    double time = 0;
    int line = 0;         // row of the file, for messages
    std::string column;   // the column's header as written
    std::string cell;     // the cell as written
    ExpectKind kind = ExpectKind::kLit;
    std::string gauge;    // empty for expect:event
    int element = -1;     // -1 where the column names no element
    double value = 0;     // lit 1/0, state, degrees, reading, volume, event id, start count, most instructions
    double tolerance = 0;
    int relative_to = -1; // angle: element whose angle `value` is added to
    std::string word;     // sound: started/muted/volume; failure: held/hidden/none; event: none
};

struct CheckFile {
    Scenario scenario;
    std::vector<Expectation> expectations;  // by time, in file order within a time
};

// Read by the scenario reader, which hands the `expect:` columns over; the
// rest of the file reads as `fly` reads it (the time in any column, quotes,
// a byte-order mark, CRLF). Refused, with the row or column named: a column
// the host does not know (a misspelt one would go unjudged), a bad
// expectation column or cell, an element index past 4096, and a file that
// holds no expectation.
bool ParseCheckFile(const std::string& text, const std::string& origin, CheckFile* check, std::string* error);
bool ReadCheckFile(const std::string& path, CheckFile* check, std::string* error);

// False with a message naming the row for an expectation later than the
// scenario's last row, which no step of the flight would reach.
bool ExpectationsWithinFlight(const CheckFile& check, const std::string& origin, std::string* error);

// The expectation's wanted outcome in words, e.g. "lit", "137.5±0.1°".
std::string ExpectedText(const Expectation& e);
