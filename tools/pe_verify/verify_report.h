// The differences the verifier finds, one line each: what, expected, found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VerifyReport {
    std::vector<std::string> differences;

    void Difference(const std::string& what, const std::string& expected, const std::string& found) {
        differences.push_back(what + ": expected " + expected + ", found " + found);
    }
};

std::string HexText(uint64_t value);
std::string NumberText(double value);
