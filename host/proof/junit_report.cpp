/*
 * Writes a check's results as one test suite in a single pass. Text taken from the report goes
 * through Escaped before it reaches the stream, and the stream's state is looked at once, after
 * closing.
 */
#include "host/proof/junit_report.h"

#include <cstdio>
#include <fstream>

#include "encoding/visible_text.h"

namespace {

// Valid XML 1.0 whatever the text holds: a NUL, another control character
// or a byte that is not UTF-8 (a file name in another encoding) is shown as
// \xNN, never dropped or cut at.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : VisibleText(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

// Gives other code the same escaping as the report. A double quote is replaced but an apostrophe
// is not, so an attribute holding this text must be enclosed in double quotes.
std::string XmlText(const std::string& text) { return Escaped(text); }

bool WriteJunitReport(const CheckReport& report, const std::string& check_name, const std::string& path,
                      std::string* error) {
    // A path that cannot be opened is not caught here: the stream is then in a failed state, the
    // writes do nothing, and the test after closing reports it.
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites tests=\"" << report.results.size() << "\" failures=\"" << report.failures << "\">\n"
        << "  <testsuite name=\"" << Escaped(check_name) << "\" tests=\"" << report.results.size()
        << "\" failures=\"" << report.failures << "\" errors=\"0\">\n";
    for (const ExpectationResult& r : report.results) {
        char time[32];
        std::snprintf(time, sizeof time, "%.2f", r.time);
        const Expectation& e = r.expectation;
        out << "    <testcase classname=\"" << Escaped(check_name) << "\" name=\"t=" << time << " s line " << e.line
            << " " << Escaped(e.column) << " " << Escaped(e.cell) << "\">";
        if (!r.passed) {
            std::string message = "expected " + r.expected + ", seen " + r.seen;
            // The message stands both in the attribute and in the element's body; the picture's
            // path, if there is one, is added to the body only.
            out << "\n      <failure message=\"" << Escaped(message) << "\">" << Escaped(message)
                << (r.picture.empty() ? "" : "\nframe: " + Escaped(r.picture)) << "</failure>\n    ";
        }
        out << "</testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
    // Closing flushes what is still buffered, so a disk that fills up at the last moment also
    // shows in the test below.
    out.close();
    if (!out) {
        *error = path + ": cannot write the JUnit report";
        return false;
    }
    return true;
}
