// X-Plane's data output file (Data.txt) read as a scenario: its shape as the
// simulator writes it, the columns read without being told, a mapping over
// them, and rows that break the file named by line and column.
#include <gtest/gtest.h>

#include <string>

#include "host/cockpit/variable_names.h"
#include "host/flight/scenario.h"
#include "host/proof/check_file.h"

namespace {

// Feeds short X-Plane logs to ParseScenario, with and without a column mapping, and to
// ParseCheckFile, then looks at the tracks, notes, warnings or error that come back. Notes tell
// how columns were read, warnings which were skipped, and a broken log gives an error that begins
// with the file's name and the line. Track finds a variable's track by its id and gives null when
// there is none, so the tests assert on it before they dereference it.
const ScenarioTrack* Track(const Scenario& s, uint32_t id) {
    for (const ScenarioTrack& track : s.tracks)
        if (track.var_id == id) return &track;
    return nullptr;
}

// Each reads as airspeed 100 kt at the first row and 200 kt ten seconds on,
// whatever X-Plane's running time was when the log began.
TEST(XPlaneData, LogsAreReadInTheShapeXPlaneWrites) {
    struct Log {
        const char* what;
        const char* text;
        const char* warning;  // "" for none
    };
    // The logs start at 312.5, 0, 5, 7 and 0 seconds but are held to the same expectations below,
    // so a new row must also go from 100 to 200 over ten seconds. The skipped columns are listed
    // up to six and the rest counted: 8 skipped gives six names "and 2 more".
    const Log logs[] = {
        {"cells padded, a '|' after each",
         "   _totl,_time|   _Vind,_kias|\n   312.50000|   100.00000|\n   322.50000|   200.00000|\n", ""},
        {"no padding, no '|' after the last", "_totl,_time|_Vind,_kias\n0|100\n10|200\n", ""},
        {"a '|' before the first, blanks before the bars",
         "| _totl,_time | _Vind,_kias |\n| 5.0 | 100.0 |\n| 15.0 | 200.0 |\n", ""},
        {"Windows line ends, blank lines, the header written again",
         "\r\n _totl,_time| _Vind,_kias|\r\n 7| 100|\r\n\r\n _totl,_time| _Vind,_kias|\r\n 17| 200|\r\n", ""},
        {"columns the host does not read",
         " _real,_time| _totl,_time| missn,_time| _Vind,_kias| Vtrue,_ktas|\n 1| 0| 0| 100| 101|\n 11| 10| 10| 200| 202|\n",
         "skipped 3 X-Plane columns the host does not read: _real,_time, missn,_time, Vtrue,_ktas"},
        {"many of them, listed short",
         "a,1|b,2|c,3|_totl,_time|d,4|e,5|f,6|_Vind,_kias|g,7|h,8|\n0|0|0|0|0|0|0|100|0|0|\n0|0|0|10|0|0|0|200|0|0|\n",
         "skipped 8 X-Plane columns the host does not read: a,1, b,2, c,3, d,4, e,5, f,6 and 2 more"},
    };
    for (const Log& log : logs) {
        SCOPED_TRACE(log.what);
        Scenario s;
        std::string error;
        ASSERT_TRUE(ParseScenario(log.text, "Data.txt", &s, &error)) << error;
        // Skipped columns must leave no track behind, so airspeed is the only one even in the log
        // with ten columns.
        ASSERT_EQ(s.tracks.size(), 1u);
        EXPECT_EQ(s.tracks[0].var_id, 0x3Du);
        // Time 0 is the first row, whatever its clock says: in the first log 312.5 becomes 0 and
        // 322.5 becomes 10.
        EXPECT_DOUBLE_EQ(TrackValue(s.tracks[0], 0), 100);
        // No row stands at 5 seconds; the value lies on the straight line between the two rows,
        // 100 + (200 - 100) * 5 / 10 = 150.
        EXPECT_DOUBLE_EQ(TrackValue(s.tracks[0], 5), 150);
        EXPECT_EQ(s.duration, 10);
        ASSERT_EQ(s.notes.size(), 1u);
        EXPECT_EQ(s.notes[0], "Data.txt: reading X-Plane data output: _totl,_time as time (from the log's first row), "
                              "_Vind,_kias as airspeed");
        if (*log.warning == 0) {
            // The message after << is evaluated only when the check fails, so warnings[0] is not
            // touched while the list is empty.
            EXPECT_TRUE(s.warnings.empty()) << s.warnings[0];
        } else {
            ASSERT_EQ(s.warnings.size(), 1u) << "one warning for all skipped columns";
            EXPECT_NE(s.warnings[0].find(log.warning), std::string::npos) << s.warnings[0];
        }
    }
}

// Mach is X-Plane's ratio, the flap handle its ratio of full travel: the
// host's flap input over 0 to 16383.
TEST(XPlaneData, MachAndFlapHandleAreReadInTheHostsUnits) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(ParseScenario(" _totl,_time| _Mach,ratio| _flap,handl| _flap,postn|\n 0| 0.5| 0.75| 0.2|\n", "d", &s,
                              &error))
        << error;
    // The third column, _flap,postn, is skipped. Its 0.2 differs from the handle's 0.75, so
    // reading the wrong flap column would show in the value below.
    ASSERT_EQ(s.tracks.size(), 2u);
    uint32_t mach, flaps;
    ASSERT_TRUE(ParseVariableId("mach", &mach, &error));
    ASSERT_TRUE(ParseVariableId("flaps", &flaps, &error));
    ASSERT_TRUE(Track(s, mach) && Track(s, flaps));
    // The track holds raw values, so the ratio 0.5 is set against the host's own conversion for
    // mach and not against 0.5.
    EXPECT_DOUBLE_EQ(TrackValue(*Track(s, mach), 0), ToRaw(mach, 0.5, true));
    // 0.75 * 16383 = 12287.25, and the fraction is kept: the value is not rounded to a whole step.
    EXPECT_DOUBLE_EQ(TrackValue(*Track(s, flaps), 0), 0.75 * 16383);
    EXPECT_NE(s.notes[0].find("_Mach,ratio as mach, _flap,handl as flaps (ratio x 16383)"), std::string::npos)
        << s.notes[0];
}

// --map reads a column as the variable named, in that variable's unit, over
// what the host would read it as, and reads a column the host would skip.
TEST(XPlaneData, MappingChangesWhatAColumnIsReadAs) {
    ScenarioReading reading;
    std::string error;
    // Without a mapping this column would be airspeed; giving it to index_speed leaves airspeed
    // free for the next mapping.
    ASSERT_TRUE(AddColumnMapping("_Vind,_kias=index_speed", &reading, &error)) << error;
    // Written in capitals on purpose: it must still match the log's Vtrue,_ktas, and the note then
    // shows the name as the log spells it.
    ASSERT_TRUE(AddColumnMapping("VTRUE,_KTAS=airspeed", &reading, &error)) << error;
    Scenario s;
    ASSERT_TRUE(ParseScenario(" _totl,_time| _Vind,_kias| Vtrue,_ktas| _real,_time|\n 0| 140| 150| 0|\n", "d", reading, &s,
                              &error))
        << error;
    // 0x74 is index_speed and 0x3D is airspeed, the two variables mapped above.
    ASSERT_TRUE(Track(s, 0x74) && Track(s, 0x3D));
    // The cell comes through as 140, with no conversion left over from the column's usual reading.
    EXPECT_DOUBLE_EQ(TrackValue(*Track(s, 0x74), 0), 140);
    EXPECT_DOUBLE_EQ(TrackValue(*Track(s, 0x3D), 0), 150);
    EXPECT_EQ(s.notes[0], "d: reading X-Plane data output: _totl,_time as time (from the log's first row), "
                          "_Vind,_kias as index_speed, Vtrue,_ktas as airspeed");
    // Vtrue,_ktas is missing from the warning because the mapping made it a column that is read;
    // _real,_time remains skipped.
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_NE(s.warnings[0].find("skipped 1 X-Plane columns the host does not read: _real,_time"), std::string::npos);
}

TEST(XPlaneData, BrokenLogsNameRowAndColumn) {
    struct BadLog {
        const char* what;
        const char* text;
        const char* expected;
    };
    // Line numbers count the header and blank lines, so the bad cell after an empty line is at
    // d:4. Columns count from 1 with time among them. The messages quote times as the log has
    // them, 40 after 50, and not shifted to the first row. The long log spans 36006 - 5 = 36001
    // seconds, one more than ten hours.
    const BadLog cases[] = {
        {"a row cut short", " _totl,_time| _Vind,_kias|\n 0| 100|\n 1|\n",
         "d:3: the row has 1 cell where the header names 2 (is the log cut short?)"},
        {"a row too long", " _totl,_time| _Vind,_kias|\n 0| 100| 7|\n", "d:2: the row has 3 cells where the header names 2"},
        {"a cell that is no number", " _totl,_time| _Vind,_kias|\n 0| 100|\n\n 1| fast|\n",
         "d:4: column 2 ('_Vind,_kias'): 'fast' is not a number"},
        {"a time that is no number", " _totl,_time| _Vind,_kias|\n soon| 100|\n",
         "d:2: column 1 ('_totl,_time'): 'soon' is not a number"},
        {"time going backwards", " _totl,_time| _Vind,_kias|\n 50| 100|\n 40| 100|\n",
         "d:3: column 1 ('_totl,_time'): time 40 goes backwards (the row before is at 50)"},
        {"a log longer than ten hours", " _totl,_time| _Vind,_kias|\n 5| 100|\n 36006| 100|\n",
         "d:3: column 1 ('_totl,_time'): the log runs past 10 hours"},
        {"other columns from a row on", " _totl,_time| _Vind,_kias|\n 0| 100|\n _totl,_time| _Mach,ratio|\n 1| 0.2|\n",
         "d:3: the columns change here"},
        {"no time column", " _real,_time| _Vind,_kias|\n 0| 100|\n",
         "d:1: this X-Plane data output ('|' between the header's cells) has no '_totl,_time'"},
        {"nothing the host reads", " _totl,_time| _real,_time|\n 0| 0|\n",
         "d:1: no column of this X-Plane data output carries a host variable (skipped: _real,_time)"},
        {"a control character", " _totl,_time| _Vind,_kias|\n 0| 1\x01|\n", "d:2: column 2 ('_Vind,_kias'): the cell holds"},
    };
    for (const BadLog& c : cases) {
        // A fresh scenario and error for each case, so a message left from the row before cannot
        // satisfy the search.
        Scenario s;
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, "d", &s, &error)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << " -> " << error;
    }
}

// A check file may be an X-Plane log with expect: columns added by hand;
// those, unlike X-Plane's own, are refused when misspelt, and a log with none
// would judge nothing.
TEST(XPlaneData, ACheckFileMayBeAnXPlaneLogWithExpectations) {
    CheckFile check;
    std::string error;
    // The failure:6 cell is blank in the first row and 1 in the second, and the clock starts at
    // 100, so the checks below can tell blank cells and shifted times apart.
    ASSERT_TRUE(ParseCheckFile(" _totl,_time| _Vind,_kias| _flap,handl| _real,_time| expect:lit:TVK_lamp.overspd| "
                               "failure:6|\n 100| 140| 0.75| 1| 0| |\n 110| 160| 0.75| 1| 1| 1|\n",
                               "c", &check, &error))
        << error;
    // One expect: column over two rows gives two expectations.
    ASSERT_EQ(check.expectations.size(), 2u);
    EXPECT_EQ(check.expectations[1].time, 10);
    EXPECT_EQ(check.expectations[1].line, 3);
    // The blank cell sets off nothing, so the single entry comes from the second row.
    ASSERT_EQ(check.scenario.failures.size(), 1u);
    EXPECT_EQ(check.scenario.failures[0].key, 6u);
    // The expect: and failure: columns are the host's own and must not be counted among the
    // skipped X-Plane columns.
    ASSERT_EQ(check.scenario.warnings.size(), 1u);
    EXPECT_NE(check.scenario.warnings[0].find("_real,_time"), std::string::npos);

    EXPECT_FALSE(ParseCheckFile(" _totl,_time| _Vind,_kias|\n 0| 100|\n", "c", &check, &error));
    EXPECT_NE(error.find("no expectation columns"), std::string::npos) << error;
    // A misspelt expect: column must not be skipped with a warning as _real,_time is: its
    // expectations would then silently go unjudged. The error names the column by its place, 3
    // with time as the first.
    EXPECT_FALSE(ParseCheckFile(" _totl,_time| _Vind,_kias| expct:lit:TVK_lamp.overspd|\n 0| 100| 0|\n", "c", &check,
                                &error));
    EXPECT_NE(error.find("c:1: column 3: 'expct:lit:TVK_lamp.overspd' is not a column the host knows"),
              std::string::npos)
        << error;
}

}  // namespace
