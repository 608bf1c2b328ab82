// Verifies one gauge module file against what the host must find in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pe_verify/verify_report.h"

enum VerifyOutcome {
    VERIFY_PASSED = 0,     // every check holds
    VERIFY_DIFFERENT = 1,  // the file is readable; `report` lists each difference
    VERIFY_UNREADABLE = 2, // the file cannot be read as a gauge module; `error` says why
};

struct VerifyResult {
    VerifyOutcome outcome = VERIFY_UNREADABLE;
    std::string module;  // the gauge name checked against
    std::string gauge_name_in_file;  // as the records give it; empty when unreadable
    std::string error;
    VerifyReport report;
};

// `module` names the expectation to use; empty: the gauge name in the file.
VerifyResult VerifyModuleBytes(std::vector<uint8_t> bytes, const std::string& module);
