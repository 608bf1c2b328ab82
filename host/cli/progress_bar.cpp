/*
 * Turns a fraction from 0 to 1 into a line on stderr that a carriage return rewrites in place. The
 * clock starts when ProgressBar is called, not at the first report, so call it as the work begins.
 */
#include "host/cli/progress_bar.h"

#include <chrono>
#include <cstdio>

std::function<void(double)> ProgressBar(const std::string& label) {
    const auto start = std::chrono::steady_clock::now();
    // Shared, because the lambda's own captures are const and copies of the std::function must
    // agree on it; -1 lets a first report of 0 draw.
    auto last_drawn = std::make_shared<int>(-1);
    return [=](double done) {
        // Redrawn once per tenth of a percent: cheap on long flights.
        const int permille = static_cast<int>(done * 1000);
        if (permille == *last_drawn) return;
        *last_drawn = permille;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char left[32] = "";
        if (done > 0.01 && done < 1) {
            // 30 s spent on 0.25 of the work leave 30 * 0.75 / 0.25 = 90 s, shown as 1:30.
            const long seconds = static_cast<long>(elapsed * (1 - done) / done + 0.5);
            std::snprintf(left, sizeof left, "  %ld:%02ld left", seconds / 60, seconds % 60);
        }
        const int filled = static_cast<int>(done * 40);
        std::fprintf(stderr, "\r%s [%-40s] %3d%%%-14s", label.c_str(), std::string(filled, '#').c_str(),
                     static_cast<int>(done * 100), left);
    };
}
