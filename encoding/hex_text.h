// Numbers shown in messages as they are written in a hex dump or a header
// file: "0x" and upper-case digits.
#pragma once

#include <cstdint>
#include <string>

// "0x1F4" for 500.
std::string HexText(uint64_t value);
