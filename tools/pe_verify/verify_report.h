// The differences the verifier finds, one line each: what, expected, found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoding/hex_text.h"

struct VerifyReport {
    std::vector<std::string> differences;

    void Difference(const std::string& what, const std::string& expected, const std::string& found) {
        differences.push_back(what + ": expected " + expected + ", found " + found);
    }
};

std::string NumberText(double value);
