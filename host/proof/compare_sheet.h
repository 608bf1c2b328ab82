// The picture of a comparison: one row per moment, A's frame, B's frame and
// the difference view side by side, each row captioned with its time and
// what differs there.
#pragma once

#include <string>
#include <vector>

#include "host/elements/bitmap_image.h"

struct CompareSheetRow {
    double time;
    std::string caption;
    SurfacePtr a, b, difference;
};

struct CompareSheetTitles {
    std::string title, a, b;  // a and b: what each column shows
};

// Rows in the order given. False with a message when the PNG cannot be written.
bool WriteCompareSheet(const std::vector<CompareSheetRow>& rows, const CompareSheetTitles& titles,
                       const std::string& path, std::string* error);
