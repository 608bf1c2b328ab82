// What one update of a lamp's icon costs the host: the value callback with
// the lighting rule and, where it applies, RefreshVar and the sound calls.
#include <benchmark/benchmark.h>

#include "bench/support/allocation_counter.h"
#include "platform/platform_host.h"
#include "tests/lamp/lamp_harness.h"

namespace {

// During the timed loop the lamp calls only RefreshVar; this table answers it
// the way a host does, without the recording the tests' table does.
double refreshed_value = 0.0;
uint32_t GAUGE_CALL RefreshVar(ModuleVar* var) {
    var->value = refreshed_value;
    return 1;
}
PanelServices RefreshOnlyServices() {
    PanelServices table{};
    table.slot[SERVICE_REFRESH_VAR] = reinterpret_cast<PanelServiceEntry>(RefreshVar);
    return table;
}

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
        PanelServices services = RefreshOnlyServices();
        lamp.module.imports()->entries[0].import_ptr = &services;
        IconElement* icon = lamp.icon();
        bool lit = pattern != Pattern::kSteadyDark;
        const uint64_t allocations = AllocationCount();
        for (auto _ : state) {
            const LampInput& input = lit ? lamp_case.lit : lamp_case.dark;
            refreshed_value = input.refreshed_value;
            icon->var.value = input.icon_value;
            benchmark::DoNotOptimize(icon->value_callback(&icon->var));
            if (pattern == Pattern::kBlinking) lit = !lit;
        }
        // An update, sound calls included, allocates nothing.
        state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(AllocationCount() - allocations),
                                                               benchmark::Counter::kAvgIterations);
        if (!AllocationCountingWorks()) state.SetLabel("allocations not counted in this build");
        lamp.module.imports()->entries[0].import_ptr = lamp.services.table();
        lamp.Kill();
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
