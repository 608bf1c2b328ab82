// The check-file grammar: a check file reads as fly reads a scenario (the
// time in any column, a byte-order mark, CRLF, quoted cells) plus its
// `expect:` columns, and every file that would judge less than it says is
// refused with its row or column named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/proof/check_file.h"

namespace {

struct GoodFile {
    const char* what;
    std::string text;
    std::vector<double> times;  // of the expectations, in order
    std::vector<int> lines;
};

TEST(CheckFile, ReadsAsTheScenarioReaderReads) {
    const GoodFile cases[] = {
        {"time first", "time,oil_pressure,expect:lit:TVK_lamp.press\n0,60,0\n1,10,1\n", {0, 1}, {2, 3}},
        {"time not the first column", "oil_pressure,time,expect:lit:TVK_lamp.press\n60,0,0\n10,1,1\n", {0, 1}, {2, 3}},
        {"time last, expectation first", "expect:lit:TVK_lamp.press,oil_pressure,time\n0,60,0.5\n1,10,2\n",
         {0.5, 2}, {2, 3}},
        {"byte-order mark, CRLF, quotes, header case and unit",
         "\xEF\xBB\xBF\"Time (s)\",\"Oil_Pressure (psi)\",\"Expect:Lit:TVK_lamp.press\"\r\n0,60,\"0\"\r\n1,10,1\r\n",
         {0, 1},
         {2, 3}},
        {"comments and blank lines keep the file's line numbers",
         "# lamp\n\ntime,oil_pressure,expect:lit:TVK_lamp.press\n# low\n0,60,0\n\n1,10,1\n", {0, 1}, {5, 7}},
        {"empty cells are no expectation", "time,oil_pressure,expect:lit:TVK_lamp.press\n0,60,\n1,10,1\n2,60,\n", {1},
         {3}},
        {"a quoted relative angle", "time,airspeed,expect:angle:TVK_speed.dial#2\n0,100,\"#4+60±0.01\"\n", {0}, {2}},
        {"expectations sorted by time, file order within a time",
         "time,airspeed,expect:reads:TVK_speed.dial#4,expect:angle:TVK_speed.dial#4\n0,100,100,\n0,,,20\n", {0, 0},
         {2, 3}},
    };
    for (const GoodFile& c : cases) {
        CheckFile check;
        std::string error;
        // A file that fails to parse stops the test here, because the checks below read what the
        // parser filled in.
        ASSERT_TRUE(ParseCheckFile(c.text, "c.csv", &check, &error)) << c.what << ": " << error;
        std::vector<double> times;
        std::vector<int> lines;
        // The comma keeps both pushes in the one loop body, so the two lists stay in step.
        for (const Expectation& e : check.expectations) times.push_back(e.time), lines.push_back(e.line);
        EXPECT_EQ(times, c.times) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        // The column that drives the panel must become a scenario track as well; without this
        // check a parser that kept only the expectations would pass.
        EXPECT_FALSE(check.scenario.tracks.empty()) << c.what;
    }
}

TEST(CheckFile, ACostBoundIsRead) {
    CheckFile check;
    std::string error;
    // The space between the sign and the number in "<= 120" is accepted, and the column names a
    // gauge with no element.
    ASSERT_TRUE(ParseCheckFile("time,airspeed,expect:cost:TVK_speed.dial\n0,100,<= 120\n", "c.csv", &check, &error))
        << error;
    ASSERT_EQ(check.expectations.size(), 1u);
    EXPECT_EQ(check.expectations[0].kind, ExpectKind::kCost);
    EXPECT_EQ(check.expectations[0].gauge, "TVK_speed.dial");
    EXPECT_DOUBLE_EQ(check.expectations[0].value, 120);
    // The wording that describes the expectation has to say that 120 is a limit, not a value to be
    // matched.
    EXPECT_EQ(ExpectedText(check.expectations[0]), "at most 120 instructions");
}

TEST(CheckFile, TheRelativeElementAndTheCellAreRead) {
    CheckFile check;
    std::string error;
    // Two element numbers are in play: #2 in the column header is the element judged, and #4 in
    // the cell is the one it is measured against. The minus sign after #4 belongs to the angle, so
    // the cell splits into 4, -60 and 0.01.
    ASSERT_TRUE(ParseCheckFile("time,airspeed,expect:angle:TVK_speed.dial#2\n0,100,#4-60±0.01\n", "c.csv", &check,
                               &error))
        << error;
    ASSERT_EQ(check.expectations.size(), 1u);
    const Expectation& e = check.expectations[0];
    EXPECT_EQ(e.gauge, "TVK_speed.dial");
    EXPECT_EQ(e.element, 2);
    EXPECT_EQ(e.relative_to, 4);
    EXPECT_DOUBLE_EQ(e.value, -60);
    EXPECT_DOUBLE_EQ(e.tolerance, 0.01);
}

// The message holds fragments and not the whole error, so a case pins down the place and the
// reason while the rest of the wording stays free to change.
struct BadFile {
    const char* what;
    std::string text;
    std::vector<std::string> message;  // each must be in the error
};

TEST(CheckFile, RefusesWhatItCannotJudge) {
    // Columns and lines are counted from 1. In the case with time second, the bad cell is in the
    // third column of the second data row, hence "c.csv:3: column 3". The index 4294967300 is 2^32
    // + 4: cut down to 32 bits it would turn into the valid element 4, so it has to be refused by
    // its full value.
    const BadFile cases[] = {
        {"a misspelt variable beside valid ones",
         "time,airspeed,oil_presure,expect:lit:TVK_lamp.press\n0,100,60,0\n",
         {"c.csv:1: column 3: 'oil_presure' is not a column the host knows (did you mean 'oil_pressure'?)"}},
        {"an unknown column", "time,oil_pressure,colour,expect:lit:TVK_lamp.press\n0,60,red,0\n",
         {"column 3: 'colour' is not a column the host knows", "failure:KEY, click, expect:"}},
        {"a misspelt expect: prefix", "time,oil_pressure,expct:lit:TVK_lamp.press\n0,60,0\n",
         {"column 3", "(did you mean 'expect:lit:TVK_lamp.press'?)"}},
        {"a misspelt failure: prefix", "time,oil_pressure,falure:6,expect:lit:TVK_lamp.press\n0,60,1,0\n",
         {"column 3", "(did you mean 'failure:6'?)"}},
        {"a misspelt expectation", "time,oil_pressure,expect:lti:TVK_lamp.press\n0,60,0\n",
         {"column 3: 'expect:lti:TVK_lamp.press': unknown expectation 'lti' (did you mean 'lit'?)"}},
        {"no expectation column", "time,oil_pressure\n0,60\n1,10\n", {"c.csv: no expectation columns"}},
        {"expectation columns without a cell", "time,oil_pressure,expect:lit:TVK_lamp.press\n0,60,\n1,10,\n",
         {"c.csv: the expectation columns hold no cell"}},
        {"time not first, the expectations wrong",
         "oil_pressure,time,expect:lit:TVK_lamp.press\n60,0,1\n10,1,lit?\n",
         {"c.csv:3: column 3 ('expect:lit:TVK_lamp.press'): 'lit?' must be 1 (lit) or 0 (dark)"}},
        {"a relative element index past the last", "time,airspeed,expect:angle:TVK_speed.dial#2\n0,100,#4294967300+60\n",
         {"c.csv:2: column 3", "'#4294967300+60' must be #K+DEGREES±TOL, K an element index from 0 to 4096"}},
        {"an element index past the last", "time,airspeed,expect:angle:TVK_speed.dial#4294967300\n0,100,60\n",
         {"'4294967300' is not an element index (0 to 4096"}},
        {"a negative relative index", "time,airspeed,expect:angle:TVK_speed.dial#2\n0,100,#-4+60\n",
         {"must be #K+DEGREES±TOL"}},
        {"a repeated expectation column",
         "time,oil_pressure,expect:lit:TVK_lamp.press,expect:lit:TVK_lamp.press\n0,60,0,0\n", {"repeats column 3"}},
        {"no time column", "oil_pressure,expect:lit:TVK_lamp.press\n60,0\n", {"one named 'time'"}},
        {"no column that drives the panel", "time,expect:lit:TVK_lamp.press\n0,0\n",
         {"no column names a variable, failure key or click"}},
        {"a bad time", "oil_pressure,time,expect:lit:TVK_lamp.press\n60,soon,0\n",
         {"c.csv:2: column 2 ('time'): time 'soon' must be a number"}},
        {"a quote left open", "time,oil_pressure,expect:lit:TVK_lamp.press\n0,60,\"0\n", {"c.csv:2:", "not closed"}},
        {"an element the column needs", "time,airspeed,expect:angle:TVK_speed.dial\n0,100,60\n", {"name the element"}},
        {"a cost without its bound", "time,airspeed,expect:cost:TVK_speed.dial\n0,100,500\n",
         {"c.csv:2: column 3", "'500' must be <=N, N the most instructions"}},
        {"a cost bound that is no whole number", "time,airspeed,expect:cost:TVK_speed.dial\n0,100,<=5e2x\n",
         {"'<=5e2x' must be <=N"}},
        {"a negative cost bound", "time,airspeed,expect:cost:TVK_speed.dial\n0,100,<=-1\n", {"'<=-1' must be <=N"}},
        {"a cost of no gauge", "time,airspeed,expect:cost\n0,100,<=5\n", {"name the gauge: expect:cost:GAUGE"}},
    };
    for (const BadFile& c : cases) {
        CheckFile check;
        std::string error;
        // The failure is expected and not asserted, so one file that is wrongly accepted does not
        // keep the remaining cases from running.
        EXPECT_FALSE(ParseCheckFile(c.text, "c.csv", &check, &error)) << c.what;
        // Each fragment is searched for separately, so their order in the error does not matter.
        for (const std::string& part : c.message) EXPECT_NE(error.find(part), std::string::npos) << c.what << ": " << error;
    }
}

// A row past the last is no row at all in a file; a check put together by
// hand can still hold one, and it would never be judged.
TEST(CheckFile, AnExpectationPastTheEndOfTheFlightIsRefused) {
    CheckFile check;
    std::string error;
    // The last row is at 2 s, which makes that the end of the flight, and its cell is the last
    // expectation in the list.
    ASSERT_TRUE(ParseCheckFile("time,oil_pressure,expect:lit:TVK_lamp.press\n0,60,0\n2,10,1\n", "c.csv", &check,
                               &error))
        << error;
    // An expectation exactly at the end still counts as within the flight: here t = 2 and the end
    // is 2.
    EXPECT_TRUE(ExpectationsWithinFlight(check, "c.csv", &error)) << error;
    check.expectations.back().time = 2.5;
    EXPECT_FALSE(ExpectationsWithinFlight(check, "c.csv", &error));
    EXPECT_NE(error.find("c.csv:3: expect:lit:TVK_lamp.press: t=2.5 s lies past the end of the flight (2 s)"),
              std::string::npos)
        << error;
}

}  // namespace
