// What one preview frame costs the host: update and draw the panel and turn
// the frame into RGBA, with the airspeed moving; then either the frame
// stream's message (the rectangle changed since the frame before, raw) or a
// PNG of the whole frame (sent only when /api/frame.png is asked for); and
// what an unchanged frame costs. At 60 frames a second, 1.67 ms a frame is
// 10% of a core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "host/preview/frame_stream.h"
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

enum SweepOutput { kRenderOnly, kStreamMessage, kPng };

void BM_SweepFrame(benchmark::State& state) {
    std::unique_ptr<HostPreviewPanel> panel = OpenDial();
    if (!panel) return state.SkipWithError("cannot open the dial");
    const auto output = static_cast<SweepOutput>(state.range(0));
    PreviewFrame frame, sent;
    std::string bytes, error;
    double airspeed = 0;
    for (auto _ : state) {
        airspeed = airspeed >= 850 ? 0 : airspeed + 7;
        panel->SetVariable(0x3D, airspeed, &error);
        if (!panel->Render(1.0 / 60, &frame, &error)) return state.SkipWithError("no new frame");
        if (output == kStreamMessage) {
            bytes.clear();
            for (const FrameRect& rect : ChangedRects(sent, frame)) AppendFrameMessage(1, frame, rect, &bytes);
            sent = frame;  // the stream keeps the frame it sent
        }
        if (output == kPng && !EncodePng(frame, &bytes, &error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SweepFrame)->Arg(kRenderOnly)->Arg(kStreamMessage)->Arg(kPng)->ArgName("output")->Unit(benchmark::kMicrosecond);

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
