#include "host/proof/junit_report.h"

#include <cstdio>
#include <fstream>

namespace {

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters other than tab and newline are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += ' ';
            else out += c;
        }
    }
    return out;
}

}  // namespace

bool WriteJunitReport(const CheckReport& report, const std::string& check_name, const std::string& path,
                      std::string* error) {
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
            out << "\n      <failure message=\"" << Escaped(message) << "\">" << Escaped(message)
                << (r.picture.empty() ? "" : "\nframe: " + Escaped(r.picture)) << "</failure>\n    ";
        }
        out << "</testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
    out.close();
    if (!out) {
        *error = path + ": cannot write the JUnit report";
        return false;
    }
    return true;
}
