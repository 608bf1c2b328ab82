// X-Plane's data output file (Data.txt), as the simulator writes it when
// "Disk (data.txt file)" is ticked in its data output settings:
//
//      _real,_time|   _totl,_time|   _Vind,_kias|   _Mach,ratio|
//         12.50000|      12.50000|      0.00000|      0.00000|
//
// A header row, then one row a moment; cells separated by '|' (a name such
// as "_Vind,_kias" holds a comma of its own), padded with blanks, a '|'
// after the last. The scenario reader reads it as it reads CSV; this file
// knows its shape and which of its columns carry a host variable.
#pragma once

#include <string>
#include <vector>

// True when a file's first row is an X-Plane header: cells split by '|'
// (and no quotes, which X-Plane never writes but a CSV cell may hold).
bool LooksLikeXPlaneData(const std::string& first_row);

// Splits a row into its cells, blanks trimmed; a '|' at the start or the
// end of the row bounds a cell rather than starting an empty one.
std::vector<std::string> SplitXPlaneRow(const std::string& row);

// An X-Plane column the host reads without being told.
struct XPlaneColumn {
    const char* header;    // as X-Plane writes it
    const char* variable;  // "time" or a host variable's name
    double scale;          // host variable's units per X-Plane unit
    const char* why;       // what the note says beyond the variable, or ""
};

// The column for a header (any case), or null for one the host leaves out.
const XPlaneColumn* KnownXPlaneColumn(const std::string& header);

// "a, b, c and 4 more": a list that stays one line however many columns a
// log holds.
std::string ShortList(const std::vector<std::string>& items, size_t shown);
