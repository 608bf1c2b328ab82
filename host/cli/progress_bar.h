// A progress bar on stderr with the time left, for work that reports the
// fraction done.
#pragma once

#include <functional>
#include <memory>
#include <string>

// Returns a callback that redraws "LABEL [####    ]  42%  1:23 left".
std::function<void(double)> ProgressBar(const std::string& label);
