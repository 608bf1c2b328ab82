// Flies recorded logs of 5, 60 and 600 minutes on the built-in panel, each
// in a child process of its own so its peak resident memory is its own, and
// reports that peak, the frames flown per second of wall time and the size of
// the sound file (a few warnings in hours of silence). The same
// hour-long log is flown on the animated-WebP path too (every frame held
// until the end, as flights were once written) for a side-by-side figure.
//
//   FLIGHT_BENCH_MINUTES=5,60,600   lengths of the streaming flights
//   FLIGHT_BENCH_WEBP_MINUTES=60    length of the animated-WebP flight (0: none)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/flight/flight.h"

namespace {

// A log as a recorder writes it, one row a second: the climb and descent of
// a long flight, flaps out at each approach (the overspeed lamp lights when
// they come out too fast), an oil pressure dip now and then, columns the
// host does not know.
std::string RecordedLog(int minutes) {
    std::ostringstream log;
    log << "Time (s),airspeed (kt),Mach,flaps,oil_pressure (psi),power,altitude,heading\n";
    for (int s = 0; s <= minutes * 60; ++s) {
        const double phase = s / 600.0;
        const double knots = 250 + 200 * std::sin(phase) + 20 * std::sin(s / 7.0);
        const bool flaps_out = s % 900 < 120;
        const double oil = s % 1800 > 1700 ? 12 : 55;
        log << s << ',' << knots << ',' << knots / 660 << ',' << (flaps_out ? 16383 : 0) << ',' << oil << ",1,"
            << 3000 + s % 5000 << ',' << s % 360 << '\n';
    }
    return log.str();
}

struct Run {
    bool ok = false;
    double seconds = 0;  // wall time
    double peak_mb = 0;  // resident
    int frames = 0;
    int64_t sound_bytes = 0;  // the warning sound file
};

// Flies the log in a child process and reads its peak memory from the kernel.
Run FlyInChild(int minutes, bool webp_path) {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/flight-bench-" +
                            std::to_string(getpid()) + "-" + std::to_string(minutes) + (webp_path ? "-webp" : "");
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        Scenario scenario;
        std::string error;
        std::unique_ptr<Panel> panel;
        bool ok = ParseScenario(RecordedLog(minutes), "recorded log", &scenario, &error) &&
                  (panel = Panel::Open(DefaultLayout(GAUGE_DIR), BackendChoice::kNative, &error)) != nullptr;
        FlightOptions options;
        options.out_dir = dir;
        if (webp_path) {
            options.video = false;
            options.fps = 8;  // the animation's rate on that path
            options.animation = AnimationChoice::kAlways;
            options.draw_every_step = true;  // as that path drew
        }
        FlightResult result;
        ok = ok && Fly(*panel, scenario, options, &result, &error);
        if (!ok) std::fprintf(stderr, "flight_length_bench: %s\n", error.c_str());
        std::error_code no_file;
        const int64_t told[2] = {ok ? result.frames : -1,
                                 result.sound_path.empty()
                                     ? 0
                                     : static_cast<int64_t>(std::filesystem::file_size(result.sound_path, no_file))};
        ssize_t written = write(pipe_ends[1], told, sizeof told);
        _exit(ok && written == sizeof told ? 0 : 1);
    }
    close(pipe_ends[1]);
    Run run;
    int status = 0;
    rusage usage{};
    int64_t told[2] = {};
    if (child > 0 && read(pipe_ends[0], told, sizeof told) == sizeof told && wait4(child, &status, 0, &usage) == child) {
        run.frames = static_cast<int>(told[0]);
        run.sound_bytes = told[1];
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peak_mb = usage.ru_maxrss / 1024.0;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(pipe_ends[0]);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return run;
}

void BM_Flight(benchmark::State& state, int minutes, bool webp_path) {
    for (auto _ : state) {
        Run run = FlyInChild(minutes, webp_path);
        if (!run.ok) {
            state.SkipWithError("the flight failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_MB"] = run.peak_mb;
        state.counters["frames"] = run.frames;
        state.counters["frames_per_s"] = run.frames / run.seconds;
        state.counters["log_minutes"] = minutes;
        state.counters["sound_KB"] = run.sound_bytes / 1024.0;
    }
}

std::vector<int> Minutes(const char* variable, const char* fallback) {
    const char* text = std::getenv(variable);
    std::istringstream list(text && *text ? text : fallback);
    std::vector<int> minutes;
    for (std::string item; std::getline(list, item, ',');)
        if (std::atoi(item.c_str()) > 0) minutes.push_back(std::atoi(item.c_str()));
    return minutes;
}

}  // namespace

int main(int argc, char** argv) {
    for (int minutes : Minutes("FLIGHT_BENCH_MINUTES", "5,60,600"))
        benchmark::RegisterBenchmark(("BM_FlightStreaming/" + std::to_string(minutes) + "min").c_str(), BM_Flight,
                                     minutes, false)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    for (int minutes : Minutes("FLIGHT_BENCH_WEBP_MINUTES", "60"))
        benchmark::RegisterBenchmark(("BM_FlightAnimatedWebp/" + std::to_string(minutes) + "min").c_str(), BM_Flight,
                                     minutes, true)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
