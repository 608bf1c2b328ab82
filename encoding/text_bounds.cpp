/*
 * Measures lines and cells in one pass over the text and stops at the first that is too long.
 * Line, column and start positions move on together at each separator, so a message can name the
 * place. The whole-file limit, `most_bytes`, is not checked here.
 */
#include "encoding/text_bounds.h"

#include <algorithm>

#include "encoding/regular_file.h"
#include "encoding/visible_text.h"

const TextBounds kLayoutBounds = {1 << 20, 16 << 10, 0};
const TextBounds kTableBounds = {128 << 20, 1 << 20, 4 << 10};

namespace {

std::string Where(const std::string& origin, size_t line) { return origin + ":" + std::to_string(line) + ": "; }

}  // namespace

bool CheckTextBounds(const std::string& text, const std::string& origin, const TextBounds& bounds,
                     std::string* error) {
    size_t line = 1, line_start = 0, cell_start = 0, column = 1;
    bool quoted = false;
    // Runs one step past the last byte, so a last line without a line end is measured too.
    for (size_t at = 0; at <= text.size(); ++at) {
        const bool end = at == text.size() || text[at] == '\n';
        // Quote marks count towards the cell's length. A doubled quote flips `quoted` twice and so
        // changes nothing.
        const bool cell_end = end || (bounds.most_cell > 0 && text[at] == ',' && !quoted);
        // With a limit of 4096, a cell of 4096 bytes passes and one of 4097 is refused.
        if (bounds.most_cell > 0 && cell_end && at - cell_start > bounds.most_cell) {
            *error = Where(origin, line) + "column " + std::to_string(column) + ": the cell is " +
                     SizeText(at - cell_start) + " long, more than the " + SizeText(bounds.most_cell) +
                     " a cell may hold ('" + Excerpt(text.substr(cell_start, std::min<size_t>(at - cell_start, 48))) + "')";
            return false;
        }
        if (end && at - line_start > bounds.most_line) {
            *error = Where(origin, line) + "the line is " + SizeText(at - line_start) + " long, more than the " +
                     SizeText(bounds.most_line) + " a line may hold ('" + Excerpt(text.substr(line_start, std::min<size_t>(at - line_start, 48))) + "')";
            return false;
        }
        if (end) {
            ++line;
            line_start = cell_start = at + 1;
            column = 1;
            // A quote left open hides commas only to the end of its line.
            quoted = false;
        } else if (cell_end) {
            cell_start = at + 1;
            ++column;
        } else if (text[at] == '"') {
            quoted = !quoted;
        }
    }
    return true;
}
