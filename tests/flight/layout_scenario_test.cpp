// Layout files, scenario files and variable assignments: what they accept,
// and the message for each kind of bad line.
#include <gtest/gtest.h>

#include <string>

#include "host/cockpit/panel_layout.h"
#include "host/flight/scenario.h"
#include "host/cockpit/variable_names.h"

namespace {

// An input that must be refused, with a piece of the message it must give. The tests search for
// the piece anywhere in the message, so the wording around it may change freely.
struct BadText {
    const char* text;
    const char* expected;
};

TEST(Layout, ReadsPanelGaugesAndEvents) {
    PanelLayout layout;
    std::string error;
    // "/dir" is the directory that relative gauge paths are joined to, and "l.txt" is the name
    // used in messages. The text also mixes in a comment line, a blank line, a comment after a
    // gauge and a hexadecimal number.
    ASSERT_TRUE(ParseLayout("# panel\npanel 400 300 #102030\n\ngauge a.gau 10 0x14  # dial\ngauge /abs/b.gau 0 0\n"
                            "event 0x10168 0x74 5\n",
                            "l.txt", "/dir", &layout, &error))
        << error;
    EXPECT_EQ(layout.width, 400);
    EXPECT_EQ(layout.height, 300);
    EXPECT_EQ(layout.backdrop, 0x102030u);
    ASSERT_EQ(layout.gauges.size(), 2u);
    // The relative path gains the directory, while the absolute one below stays as written.
    EXPECT_EQ(layout.gauges[0].path, "/dir/a.gau");
    // Written as 0x14 in the text: 1 * 16 + 4 = 20.
    EXPECT_EQ(layout.gauges[0].y, 20);
    EXPECT_EQ(layout.gauges[1].path, "/abs/b.gau");
    ASSERT_EQ(layout.events.size(), 1u) << "event lines replace the default events";
    EXPECT_EQ(layout.events[0x10168].var_id, 0x74u);
    EXPECT_EQ(layout.events[0x10168].delta, 5.0);
}

// Editors on some systems start a UTF-8 file with a byte-order mark.
TEST(Layout, AByteOrderMarkIsNotPartOfTheFirstLine) {
    PanelLayout layout;
    std::string error;
    ASSERT_TRUE(ParseLayout("\xEF\xBB\xBFpanel 40 30\ngauge a.gau 1 2\n", "l.txt", "/dir", &layout, &error)) << error;
    EXPECT_EQ(layout.width, 40);
    ASSERT_EQ(layout.gauges.size(), 1u);
    // The mark must be gone before comments are recognized, or the '#' would not be the first
    // character of its line.
    ASSERT_TRUE(ParseLayout("\xEF\xBB\xBF# a comment first\npanel 40 30\ngauge a.gau 1 2\n", "l.txt", "/dir", &layout,
                            &error))
        << error;
    EXPECT_FALSE(ParseLayout("panel 40 30\n\xEF\xBB\xBFgauge a.gau 1 2\n", "l.txt", "/dir", &layout, &error))
        << "only the file's start may hold one";
}

TEST(Layout, QuotedPathsHoldSpacesAndHashes) {
    PanelLayout layout;
    std::string error;
    ASSERT_TRUE(ParseLayout("panel 100 100\n"
                            "gauge \"my gauges/TVK_lamp.press.gau\" 10 20  # a comment\n"
                            "  gauge\t\"/abs/lamp #2/say \\\"hi\\\" \\\\.gau\" 0 0\n",
                            "l", "/dir", &layout, &error))
        << error;
    ASSERT_EQ(layout.gauges.size(), 2u);
    EXPECT_EQ(layout.gauges[0].path, "/dir/my gauges/TVK_lamp.press.gau");
    EXPECT_EQ(layout.gauges[0].x, 10);
    EXPECT_EQ(layout.gauges[0].y, 20);
    EXPECT_EQ(layout.gauges[1].path, "/abs/lamp #2/say \"hi\" \\.gau");
}

TEST(Layout, DefaultEventsMoveTheIndexSpeed) {
    PanelLayout layout;
    std::string error;
    // No event line here, so the default events stay: one event adds 1 to variable 0x74 and the
    // other takes 1 away.
    ASSERT_TRUE(ParseLayout("panel 10 10\ngauge a.gau 0 0\n", "l", "", &layout, &error));
    EXPECT_EQ(layout.events[0x10168].var_id, 0x74u);
    EXPECT_EQ(layout.events[0x10168].delta, 1.0);
    EXPECT_EQ(layout.events[0x10169].delta, -1.0);
}

TEST(Layout, TheExampleLayoutClicksLikeTheBuiltInPanel) {
    PanelLayout layout;
    std::string error;
    // EXAMPLE_LAYOUT has to be defined as a path by the build. A change to the default events must
    // be made in that file as well, or this test fails.
    ASSERT_TRUE(ReadLayoutFile(EXAMPLE_LAYOUT, &layout, &error)) << error;
    const std::map<uint32_t, EventAction> built_in = DefaultEvents();
    // Equal sizes, together with finding every built-in event below, prove that the example has no
    // extra events either.
    ASSERT_EQ(layout.events.size(), built_in.size());
    for (const auto& [event, action] : built_in) {
        // Asked with count first, because indexing a map with a missing key would insert it and
        // compare an empty action.
        ASSERT_EQ(layout.events.count(event), 1u) << "event " << event;
        EXPECT_EQ(layout.events[event].var_id, action.var_id) << "event " << event;
        EXPECT_EQ(layout.events[event].delta, action.delta) << "one step a click, event " << event;
    }
}

TEST(Layout, BadLinesNameTheLineAndTheFix) {
    // The file is named "l", so "l:2:" means its second line, counted from 1. Faults of the file
    // as a whole, such as no gauge or no panel line, are matched without a line number. 8193 is
    // the first size past the limit of 8192.
    const BadText cases[] = {
        {"panel 10\ngauge a 0 0\n", "l:1: expected 'panel"},
        {"panel 0 10\ngauge a 0 0\n", "l:1: panel size"},
        {"panel 8193 10\ngauge a 0 0\n", "l:1: panel size must be two whole numbers from 1 to 8192"},
        {"panel 10 70000\ngauge a 0 0\n", "l:1: panel size must be two whole numbers from 1 to 8192"},
        {"panel 10 10 red\ngauge a 0 0\n", "#RRGGBB"},
        {"panel 10 10\ngauge a zero 0\n", "l:2: gauge position"},
        {"panel 10 10\ngauge a 0 0\nevent x 1 2\n", "l:3: event needs"},
        {"panel 10 10\n", "places no gauge"},
        {"gauge a 0 0\n", "no 'panel WIDTH HEIGHT'"},
        {"panel 10 10\nwindow 1 2\n", "l:2: expected"},
        {"panel 10 10\ngauge \"my gauges/a.gau 0 0\n", "l:2: a quoted word has no closing"},
        {"panel 10 10\ngauge \"my gauges\"/a.gau 0 0\n", "l:2: a closing '\"' must end its word"},
        {"panel 10 10\ngauge \"\" 0 0\n", "l:2: gauge path is empty"},
    };
    for (const BadText& c : cases) {
        PanelLayout layout;
        std::string error;
        EXPECT_FALSE(ParseLayout(c.text, "l", "", &layout, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(Scenario, TracksMoveLinearlyAndHoldBeyondTheirPoints) {
    Scenario s;
    std::string error;
    // Of the five columns after time, only three become tracks; failure and click cells turn into
    // single events kept in their own lists. The comment line between header and rows is skipped.
    ASSERT_TRUE(ParseScenario("time,airspeed,0x94,oil_pressure,failure:6,click\n"
                              "# comment\n0,100,1000,55,,\n10,200,,,1,5:7\n20,,3000,,0,\n",
                              "s.csv", &s, &error))
        << error;
    ASSERT_EQ(s.tracks.size(), 3u);
    // Taken from the time of the last row.
    EXPECT_EQ(s.duration, 20);
    // Halfway between 100 at 0 s and 200 at 10 s: 100 + 100 * 5 / 10 = 150.
    EXPECT_DOUBLE_EQ(TrackValue(s.tracks[0], 5), 150);
    EXPECT_DOUBLE_EQ(TrackValue(s.tracks[0], 15), 200) << "held after the last point";
    // The cell at 10 s is empty, so the line runs from 1000 at 0 s straight to 3000 at 20 s and
    // passes 2000 in the middle.
    EXPECT_DOUBLE_EQ(TrackValue(s.tracks[1], 10), 2000) << "an empty cell is left to the neighbours";
    EXPECT_DOUBLE_EQ(TrackValue(s.tracks[2], 0), 16384) << "a name takes its unit: 55 psi";
    // The empty cell at 0 s makes no event; the 1 at 10 s raises the failure and the 0 at 20 s
    // clears it.
    ASSERT_EQ(s.failures.size(), 2u);
    EXPECT_TRUE(s.failures[0].active);
    EXPECT_FALSE(s.failures[1].active);
    ASSERT_EQ(s.clicks.size(), 1u);
    EXPECT_EQ(s.clicks[0].x, 5);
    EXPECT_EQ(s.clicks[0].y, 7);
}

TEST(Scenario, BadRowsNameTheLine) {
    const BadText cases[] = {
        {"airspeed,flaps\n0,1\n", "s:1: the first row must name the columns, with one named 'time'"},
        {"time,speedy\n0,1\n", "not known: 'speedy'"},
        {"time,failure:x\n0,1\n", "failure key must be a positive number"},
        {"time,airspeed\nsoon,1\n", "s:2: column 1 ('time'): time 'soon'"},
        {"time,airspeed\n5,1\n4,1\n", "s:3: column 1 ('time'): time 4 goes backwards"},
        {"time,airspeed\n0,fast\n", "s:2: column 2 ('airspeed'): 'fast' is not a number"},
        {"time,airspeed\n0,1,2\n", "more cells than the header"},
        {"time,failure:3\n0,2\n", "must be 1 (raise) or 0 (clear)"},
        {"time,click\n0,12\n", "must be written X:Y"},
        {"time,airspeed\n", "has no rows"},
        {"", "has no rows"},
    };
    for (const BadText& c : cases) {
        Scenario s;
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, "s", &s, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    }
}

// Logs as recorders and spreadsheets write them: each reads as the plain
// "time,airspeed" log with airspeed 100 kt at 0 s and 200 kt at 10 s.
TEST(Scenario, RecordedLogsAreReadAsTheyCome) {
    struct Log {
        const char* text;
        const char* warning;  // "" for none
    };
    // In turn: a byte-order mark, capitals with CR LF line ends, units in the headers, quoted
    // cells with a space before one, unknown columns, and a misspelt name. The quoted "270,5" must
    // stay one cell, or its row would have more cells than the header.
    const Log logs[] = {
        {"\xEF\xBB\xBFtime,airspeed\n0,100\n10,200\n", ""},
        {"Time,AirSpeed\r\n0,100\r\n10,200\r\n", ""},
        {"time (s),airspeed (kt)\n0,100\n10,200\n", ""},
        {"\"time\",\"airspeed\"\n\"0\", \"100\"\n10,\"200\"\n", ""},
        {"time,altitude,airspeed,heading\n0,1500,100,\"270,5\"\n10,1600,200,271\n", "'altitude', 'heading'"},
        {"time,airspeed,oil_presure\n0,100,5\n10,200,5\n", "'oil_presure' (did you mean 'oil_pressure'?)"},
    };
    for (const Log& log : logs) {
        Scenario s;
        std::string error;
        ASSERT_TRUE(ParseScenario(log.text, "log", &s, &error)) << log.text << " -> " << error;
        // Skipped columns must leave no track behind, so airspeed is the only one.
        ASSERT_EQ(s.tracks.size(), 1u) << log.text;
        EXPECT_EQ(s.tracks[0].var_id, 0x3Du);
        EXPECT_DOUBLE_EQ(TrackValue(s.tracks[0], 5), 150) << log.text;
        EXPECT_EQ(s.duration, 10) << log.text;
        if (*log.warning == 0) {
            EXPECT_TRUE(s.warnings.empty()) << log.text;
        } else {
            ASSERT_EQ(s.warnings.size(), 1u) << "one warning for all skipped columns";
            EXPECT_NE(s.warnings[0].find(log.warning), std::string::npos) << s.warnings[0];
        }
    }
}

TEST(Scenario, MappedColumnsAreReadAsTheirVariable) {
    ScenarioReading reading;
    std::string error;
    // Written with capitals here and in small letters in the log's header, so the match must
    // ignore case. The mapping's whole left side, unit included, is the column's name.
    ASSERT_TRUE(AddColumnMapping("IAS (knots)=airspeed", &reading, &error)) << error;
    ASSERT_TRUE(AddColumnMapping("oil=0x94", &reading, &error)) << error;
    // Refused for having no '=', and the next one for naming an unknown variable. The parse below
    // still has to work with the two good mappings in the same object.
    EXPECT_FALSE(AddColumnMapping("ias", &reading, &error));
    EXPECT_FALSE(AddColumnMapping("ias=speedy", &reading, &error));
    Scenario s;
    ASSERT_TRUE(ParseScenario("time,ias (knots),oil\n0,100,7\n10,200,7\n", "log", reading, &s, &error)) << error;
    ASSERT_EQ(s.tracks.size(), 2u);
    EXPECT_DOUBLE_EQ(TrackValue(s.tracks[0], 5), 150) << "in the named variable's unit";
    // The name oil_pressure would have scaled the 7 from psi; the id 0x94 takes it as it stands.
    EXPECT_DOUBLE_EQ(TrackValue(s.tracks[1], 5), 7) << "raw for a numeric id";
    EXPECT_TRUE(s.warnings.empty());
}

TEST(Scenario, BrokenLogsNameRowAndColumn) {
    using namespace std::string_literals;  // keeps the NUL inside a literal
    struct BadLog {
        // A std::string, since a plain character pointer would end the text at the NUL byte and
        // the parser would never see it.
        std::string text;
        const char* expected;
    };
    // The repeated column is caught although its spelling differs: without case and unit,
    // 'Airspeed (kt)' is 'airspeed' again. A unit the variable does not have is refused, never
    // read as if it were the usual one.
    const BadLog cases[] = {
        {"time,airspeed\n0,1\n5,1\0x\n"s, "s:3: column 2 ('airspeed'): the cell holds a NUL byte"},
        {"time,airspeed\n0,\x01\x02\n", "s:2: column 2 ('airspeed'): the cell holds a control character"},
        {"time,airspeed,Airspeed (kt)\n0,1,2\n", "s:1: column 3: 'Airspeed (kt)' repeats column 2 ('airspeed')"},
        {"time,airspeed (mph)\n0,1\n", "s:1: column 2: 'airspeed (mph)': the unit 'mph' is not airspeed's"},
        {"time,airspeed\n0,\"100\n", "s:2: a quoted cell is not closed"},
        {"time (min),airspeed\n0,1\n", "time must be in seconds"},
    };
    for (const BadLog& c : cases) {
        Scenario s;
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, "s", &s, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(Scenario, DefaultFlightCoversTheStory) {
    // Loose bounds on purpose of content only: the default flight may be retimed without touching
    // this test, but the flight tests count on its exact 52 s and on when its events happen.
    Scenario s = DefaultScenario();
    EXPECT_GT(s.duration, 40);
    EXPECT_FALSE(s.tracks.empty());
    EXPECT_FALSE(s.failures.empty());
    EXPECT_FALSE(s.clicks.empty());
}

TEST(Variables, AssignmentsByNameTakeUnitsAndByIdRawValues) {
    struct Case {
        const char* text;
        uint32_t id;
        double raw;
    };
    // Names scale and ids do not: oil_pressure=55 gives 16384, while 0x94=4000 stays 4000 for the
    // same variable. Ids may be decimal or hexadecimal, 148 being 9 * 16 + 4, and so may values:
    // 0x2328 is 8192 + 768 + 32 + 8 = 9000.
    const Case cases[] = {
        {"airspeed=250", 0x3D, 250},      {"mach=3.2", 0x40, 65535},     {"oil_pressure=55", 0x94, 16384},
        {"0x94=4000", 0x94, 4000},        {"148=4000", 0x94, 4000},      {"flaps=10000", 329, 10000},
        {"power=0", 1, 0},                {"index_speed=140.5", 0x74, 140.5}, {"329=0x2328", 329, 9000},
    };
    for (const Case& c : cases) {
        uint32_t id;
        double raw;
        std::string error;
        ASSERT_TRUE(ParseAssignment(c.text, &id, &raw, &error)) << c.text << ": " << error;
        EXPECT_EQ(id, c.id) << c.text;
        EXPECT_DOUBLE_EQ(raw, c.raw) << c.text;
    }
    // 1e999 is too large for a double and must be refused, not stored as infinity. The id -3 must
    // not wrap round to a large unsigned number.
    const BadText bad[] = {
        {"airspeed", "not an assignment"},
        {"speed=3", "unknown variable 'speed'"},
        {"airspeed=fast", "is not a number"},
        {"airspeed=", "is not a number"},
        {"airspeed=1e999", "is not a number"},
        {"-3=1", "unknown variable"},
    };
    for (const BadText& c : bad) {
        uint32_t id;
        double raw;
        std::string error;
        EXPECT_FALSE(ParseAssignment(c.text, &id, &raw, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    }
}

}  // namespace
