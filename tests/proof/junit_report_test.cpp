// The JUnit report is valid XML whatever the check file's name and cells
// hold: a name in another encoding, a NUL, a control character.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "host/proof/junit_report.h"

namespace {

// Well-formed UTF-8 holding only characters XML 1.0 allows.
bool IsXmlText(const std::string& text, std::string* why) {
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return *why = "control byte at " + std::to_string(at), false;
        // The lead byte gives the length of the character; a stray continuation byte such as 0x80
        // matches no pattern and gives 0. A Latin-1 0xE9 looks like the start of three bytes, and
        // the '<' after it then fails the continuation check below.
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // Lead bytes 0xC0 and 0xC1 could only encode ASCII in two bytes, which UTF-8 forbids. The
        // length test keeps the loop below inside the text.
        if (length == 0 || (length == 2 && c < 0xC2) || at + length > text.size())
            return *why = "not UTF-8 at " + std::to_string(at), false;
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return *why = "not UTF-8 at " + std::to_string(at), false;
        at += length;
    }
    return true;
}

TEST(JunitReport, StaysValidXmlAndKeepsAllOfAMessage) {
    CheckReport report;
    ExpectationResult r;
    r.expectation.line = 3;
    r.expectation.column = "expect:angle:TVK_speed.dial#4";
    // The length is given because a plain literal would end at the NUL: 5 + 1 + 4 = 10 bytes.
    r.expectation.cell = std::string("137.5\0tail", 10);
    // The literal is split because a hex escape takes in the hex digits after it: "\xB1" joined to
    // "0.001" would be read as one longer escape.
    r.expected = "137.5\xC2\xB1" "0.001\xC2\xB0";
    r.seen = std::string("12\x1B[2J after a NUL\0and more", 27);
    r.passed = false;
    report.results.push_back(r);
    report.failures = 1;
    const std::string path = ::testing::TempDir() + "junit_report_test.xml";
    std::string error;
    ASSERT_TRUE(WriteJunitReport(report, "checks/caf\xE9<1>.csv", path, &error)) << error;  // a Latin-1 name
    std::ifstream in(path, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    EXPECT_TRUE(IsXmlText(xml, &why)) << why << "\n" << xml;
    EXPECT_NE(xml.find("name=\"checks/caf\\xE9&lt;1&gt;.csv\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("137.5\\x00tail"), std::string::npos) << xml;
    EXPECT_NE(xml.find("seen 12\\x1B[2J after a NUL\\x00and more"), std::string::npos) << xml;
    EXPECT_NE(xml.find("expected 137.5\xC2\xB1" "0.001\xC2\xB0"), std::string::npos) << "UTF-8 kept as is:\n" << xml;
}

}  // namespace
