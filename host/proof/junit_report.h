// A check's results as JUnit XML, the report format every CI reads: one
// test case per expectation, a failure with what was expected and seen.
#pragma once

#include <string>

#include "host/proof/check_run.h"

// `text` as XML character data or an attribute's value: valid XML 1.0
// whatever it holds, a byte that is not UTF-8 shown as \xNN.
std::string XmlText(const std::string& text);

bool WriteJunitReport(const CheckReport& report, const std::string& check_name, const std::string& path,
                      std::string* error);
