// What one update of a lamp's icon costs the host: the value callback with
// the lighting rule and, where it applies, RefreshVar and the sound calls.
#include <benchmark/benchmark.h>

#include "platform/platform_host.h"
#include "tests/lamp/lamp_harness.h"

namespace {

// The inputs of successive updates, cycled.
enum class Pattern { kSteadyLit, kSteadyDark, kBlinking };

void UpdateLamp(benchmark::State& state, const LampCase& lamp_case, Pattern pattern) {
    HWND window = PlatformCreateWindow("FS98MAIN", "Microsoft Flight Simulator 98");
    {
        LoadedLamp lamp(lamp_case);
        if (!lamp.module.loaded()) {
            state.SkipWithError(lamp.module.error().c_str());
            return;
        }
        lamp.Install();
        lamp.Initialize();
        bool lit = pattern != Pattern::kSteadyDark;
        for (auto _ : state) {
            benchmark::DoNotOptimize(lamp.Update(lit ? lamp_case.lit : lamp_case.dark));
            if (pattern == Pattern::kBlinking) lit = !lit;
            lamp.services.calls.clear();
        }
        TakeSoundEvents();
    }
    PlatformDestroyWindow(window);
}

BENCHMARK_CAPTURE(UpdateLamp, press_steady_lit, kPressLamp, Pattern::kSteadyLit);
BENCHMARK_CAPTURE(UpdateLamp, press_steady_dark, kPressLamp, Pattern::kSteadyDark);
BENCHMARK_CAPTURE(UpdateLamp, press_blinking, kPressLamp, Pattern::kBlinking);
BENCHMARK_CAPTURE(UpdateLamp, overspd_steady_lit, kOverspdLamp, Pattern::kSteadyLit);
BENCHMARK_CAPTURE(UpdateLamp, overspd_steady_dark, kOverspdLamp, Pattern::kSteadyDark);
BENCHMARK_CAPTURE(UpdateLamp, overspd_blinking, kOverspdLamp, Pattern::kBlinking);

}  // namespace

BENCHMARK_MAIN();
