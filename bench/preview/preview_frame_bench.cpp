// What one preview frame costs the host: update and draw the panel, turn the
// frame into RGBA and encode it as PNG, with the airspeed moving; and what an
// unchanged frame costs. At 60 frames a second, 1.67 ms a frame is 10% of a core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "host/preview/host_preview_panel.h"
#include "host/preview/png_encoder.h"

namespace {

std::unique_ptr<HostPreviewPanel> OpenDial() {
    std::string error;
    std::unique_ptr<HostPreviewPanel> panel =
        HostPreviewPanel::Open(SingleModuleLayout(DIAL_PATH), BackendChoice::kNative, &error);
    if (!panel) std::fprintf(stderr, "%s\n", error.c_str());
    return panel;
}

void BM_SweepFrame(benchmark::State& state) {
    std::unique_ptr<HostPreviewPanel> panel = OpenDial();
    if (!panel) return state.SkipWithError("cannot open the dial");
    const bool encode = state.range(0) != 0;
    PreviewFrame frame;
    std::string png, error;
    double airspeed = 0;
    for (auto _ : state) {
        airspeed = airspeed >= 850 ? 0 : airspeed + 7;
        panel->SetVariable(0x3D, airspeed, &error);
        if (!panel->Render(1.0 / 60, &frame, &error)) return state.SkipWithError("no new frame");
        if (encode && !EncodePng(frame, &png, &error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_SweepFrame)->Arg(0)->Arg(1)->ArgName("encode")->Unit(benchmark::kMicrosecond);

void BM_UnchangedFrame(benchmark::State& state) {
    std::unique_ptr<HostPreviewPanel> panel = OpenDial();
    if (!panel) return state.SkipWithError("cannot open the dial");
    PreviewFrame frame;
    std::string error;
    panel->Render(0, &frame, &error);
    for (auto _ : state) {
        if (panel->Render(1.0 / 60, &frame, &error)) return state.SkipWithError("an unchanged panel made a frame");
    }
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
