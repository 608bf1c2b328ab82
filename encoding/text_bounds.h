// Bounds on the text files panelhost reads (layouts, scenarios, checks):
// the file, every line, and every cell of a comma-separated line at most a
// stated size, checked before the text is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TextBounds {
    uint64_t most_bytes;  // the whole file
    size_t most_line;     // bytes in one line, its end not counted
    size_t most_cell;     // bytes in one cell between commas; 0: lines have no cells
};

// Layouts: a few short lines, each at most a path and three numbers.
extern const TextBounds kLayoutBounds;
// Scenarios, recorded logs and check files: up to ten hours of rows.
extern const TextBounds kTableBounds;

// False with "ORIGIN:LINE: ..." naming the limit and quoting the start of
// the line or cell when a line or a cell is longer than the bounds allow.
// Cells are split at commas outside double quotes.
bool CheckTextBounds(const std::string& text, const std::string& origin, const TextBounds& bounds,
                     std::string* error);
