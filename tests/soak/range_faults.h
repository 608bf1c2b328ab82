// Out-of-range results met in a long loop: counted, and the first kept for
// the report, so that a million checks print one line rather than a million.
#pragma once

#include <sstream>
#include <string>

struct RangeFaults {
    long count = 0;
    std::string first;

    void Check(bool ok, const char* what, long update, double input, double result) {
        if (ok) return;
        if (count++ == 0) {
            std::ostringstream line;
            line.precision(17);
            line << what << " at update " << update << ": input " << input << " gave " << result;
            first = line.str();
        }
    }
};
