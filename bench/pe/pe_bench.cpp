// The emulated backend's cost against the native one's. Goal: one update of
// the whole built-in panel (dial and both lamps) within 10 us on the
// emulated backend. Modules that are not built are left out and named in the
// label, so the figure says what it covers.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "host/native/native_backend.h"
#include "host/cockpit/panel.h"
#include "host/pe/pe_backend.h"

namespace {

const char* const kPanelModules[] = {"TVK_speed.dial.gau", "TVK_lamp.overspd.gau", "TVK_lamp.press.gau"};

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string FolderOf(BackendChoice backend) { return backend == BackendChoice::kPe ? PE_GAUGE_DIR : NATIVE_GAUGE_DIR; }

// The pointer disc's callback, called as the host calls it, with the
// airspeed moving so that every call computes.
void BM_ValueCallback(benchmark::State& state, BackendChoice backend) {
    std::string path = FolderOf(backend) + "/TVK_speed.dial.gau";
    std::string error;
    std::unique_ptr<ModuleBackend> module =
        backend == BackendChoice::kPe ? OpenPeModule(path, &error) : OpenNativeModule(path, &error);
    if (!module) return state.SkipWithError(error.c_str());
    const RecordLayout& l = module->layout();
    // The pointer disc is the last element of the chain.
    ModuleAddress list = 0, header = 0, element = 0, disc = 0;
    module->ReadAddress(module->linkage() + l.linkage_gauges, &header);
    module->ReadAddress(header + l.header_elements, &list);
    while (list && module->ReadAddress(list, &element) && element) {
        disc = element;
        list = 0;
        module->ReadAddress(element + l.element_next, &list);
    }
    ModuleAddress callback = 0, var = disc + l.needle_var;
    module->ReadAddress(disc + l.needle_value_callback, &callback);
    double speed = 0, result = 0;
    CallError call_error;
    for (auto _ : state) {
        module->WriteDouble(var + l.var_value, speed);
        if (!module->CallValueCallback(callback, var, &result, &call_error))
            return state.SkipWithError(call_error.message.c_str());
        benchmark::DoNotOptimize(result);
        speed = speed >= 900 ? 0 : speed + 0.5;
    }
}

// GaugeUpdate of every gauge of the panel: each runs UpdateElements, which
// refreshes the variables and calls every value callback. Each routine's and
// callback's cost is counted as in every flight; `count_costs` false leaves
// that out, to show what counting costs.
void BM_PanelUpdate(benchmark::State& state, BackendChoice backend, bool count_costs = true) {
    PanelLayout layout = DefaultLayout(FolderOf(backend));
    std::string label;
    std::vector<GaugePlacement> present;
    for (const GaugePlacement& g : layout.gauges)
        if (Exists(g.path)) present.push_back(g);
        else label += " without " + g.path.substr(g.path.find_last_of('/') + 1);
    if (present.empty()) return state.SkipWithError("no module of the panel is built");
    layout.gauges = present;
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(layout, backend, &error);
    if (!panel) return state.SkipWithError(error.c_str());
    for (const auto& gauge : panel->gauges()) gauge->CountCosts(count_costs);
    for (auto _ : state)
        for (const auto& gauge : panel->gauges())
            if (!gauge->Update()) return state.SkipWithError(gauge->error().c_str());
    state.SetLabel(std::to_string(present.size()) + " gauges" + label);
}

BENCHMARK_CAPTURE(BM_ValueCallback, native, BackendChoice::kNative);
BENCHMARK_CAPTURE(BM_ValueCallback, pe, BackendChoice::kPe);
BENCHMARK_CAPTURE(BM_PanelUpdate, native, BackendChoice::kNative);
BENCHMARK_CAPTURE(BM_PanelUpdate, pe, BackendChoice::kPe);
BENCHMARK_CAPTURE(BM_PanelUpdate, pe_uncounted, BackendChoice::kPe, false);

}  // namespace

BENCHMARK_MAIN();
