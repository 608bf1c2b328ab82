/*
 * Finds the nearest candidate to a mistyped word and words it as a hint. DidYouMean wraps
 * ClosestMatch, which scores each candidate by EditDistance and gives up when even the best is too
 * far off.
 */
#include "host/cockpit/suggest.h"

#include <algorithm>
#include <cctype>

namespace {

// Edits (insert, delete, replace, swap of neighbours) from a to b, ignoring case.
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            // Swapped neighbours cost one edit: "mahc" to "mach" is 1, not the 2 of replacing both
            // letters.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string ClosestMatch(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    size_t best_distance = 0;
    for (const std::string& candidate : candidates) {
        size_t distance = EditDistance(word, candidate);
        // A prefix ("air" for "airspeed") counts as close too.
        if (word.size() >= 3 && candidate.rfind(word, 0) == 0) distance = 1;
        // Strictly less, so the earlier candidate wins a tie.
        if (best.empty() || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    // Up to 8 letters allow 2 edits, 9 allow 3. The distance must also stay below the word's
    // length, or a two-letter word would match any other two letters.
    size_t allowed = std::max<size_t>(2, word.size() / 3);
    return !best.empty() && best_distance <= allowed && best_distance < word.size() ? best : "";
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    std::string match = ClosestMatch(word, candidates);
    return match.empty() ? "" : " (did you mean '" + match + "'?)";
}
