// What the verifier finds: the differences, one line each (what, expected,
// found), and for each check what it looked at, so that a passing verdict
// says what it stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoding/hex_text.h"

// One check's account: what it examined in this file (facts read from the
// file, not from the expectations) and how many differences it found there.
struct CheckSummary {
    std::string name;    // "format", "exports", "imports", "resources", "records", "instructions"
    std::string detail;  // e.g. "ImportTable (data), Linkage (data); library name \"TVK_lamp.press.gau\""
    size_t differences = 0;
};

struct VerifyReport {
    std::vector<std::string> differences;
    std::vector<CheckSummary> checks;
    uint32_t fields_checked = 0;  // record fields compared one by one

    void Difference(const std::string& what, const std::string& expected, const std::string& found) {
        differences.push_back(what + ": expected " + expected + ", found " + found);
    }
    // Records a check's account; `differences_before` is the size of
    // `differences` when the check started.
    void Checked(const std::string& name, const std::string& detail, size_t differences_before) {
        checks.push_back({name, detail, differences.size() - differences_before});
    }
};

std::string NumberText(double value);
