// "Did you mean" for mistyped commands, options and variable names.
#pragma once

#include <string>
#include <vector>

// The candidate closest to `word` when it is close enough to be a typo, else "".
std::string ClosestMatch(const std::string& word, const std::vector<std::string>& candidates);
// " (did you mean 'X'?)" for the closest candidate, or "" when none is close.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);
