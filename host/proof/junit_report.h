// A check's results as JUnit XML, the report format every CI reads: one
// test case per expectation, a failure with what was expected and seen.
#pragma once

#include <string>

#include "host/proof/check_run.h"

bool WriteJunitReport(const CheckReport& report, const std::string& check_name, const std::string& path,
                      std::string* error);
