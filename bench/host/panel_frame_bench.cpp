// One panel frame (update and draw of every gauge) in the host, which redraws
// only what changed over a cached underlay, against a plain compositor that
// paints every layer of every gauge each frame with cairo. Both run the same
// modules, the same element states and the same element drawing.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/drawing/element_drawing.h"
#include "host/cockpit/panel.h"
#include "panel/gauge_records.h"

namespace {

// The built-in panel when all three modules are built, else the dial alone.
std::unique_ptr<Panel> OpenBenchPanel() {
    PanelLayout layout = DefaultLayout(GAUGE_DIR);
    struct stat info;
    for (const GaugePlacement& g : layout.gauges)
        if (stat(g.path.c_str(), &info) != 0) {
            layout = SingleModuleLayout(layout.gauges[0].path);
            break;
        }
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(layout, BackendChoice::kNative, &error);
    if (!panel) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return panel;
}

// Values that move every frame: the needles turn, the lamps stay as they are.
void MoveValues(Panel& panel, int frame) {
    double t = frame * 0.05;
    HostVariables& v = panel.variables();
    v.Set(0x3D, 300 + 200 * std::sin(t));
    v.Set(0x40, (1.0 + 0.5 * std::sin(t * 0.7)) * 65535 / 3.2);
    v.Set(0x74, 250 + 100 * std::cos(t * 0.3));
    v.Set(1, 1);
    v.Set(0x94, 16000);
    v.Set(329, 0);
}

// The plain way: each element's image turned about its pivot and painted
// whole, bilinear, over everything below it.
void PlainDraw(cairo_t* cr, const GaugeElement& e) {
    const BitmapImage* image = ShownImage(e);
    if (image == nullptr) return;
    cairo_save(cr);
    cairo_translate(cr, e.position_x, e.position_y);
    if (e.type == ELEMENT_NEEDLE) cairo_rotate(cr, e.angle * M_PI / 180.0);
    cairo_translate(cr, -e.pivot_x, -e.pivot_y);
    cairo_set_source_surface(cr, image->surface.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
}

void PlainCompose(Panel& panel) {
    cairo_t* cr = cairo_create(panel.frame());
    uint32_t b = panel.layout().backdrop;
    cairo_set_source_rgb(cr, (b >> 16 & 0xFF) / 255.0, (b >> 8 & 0xFF) / 255.0, (b & 0xFF) / 255.0);
    cairo_paint(cr);
    for (size_t i = 0; i < panel.gauges().size(); ++i) {
        cairo_save(cr);
        cairo_translate(cr, panel.layout().gauges[i].x, panel.layout().gauges[i].y);
        for (const GaugeElement& e : panel.gauges()[i]->elements()) PlainDraw(cr, e);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(panel.frame());
}

void BM_HostFrameMoving(benchmark::State& state) {
    std::unique_ptr<Panel> panel = OpenBenchPanel();
    int frame = 0;
    for (auto _ : state) {
        MoveValues(*panel, ++frame);
        if (!panel->Step()) state.SkipWithError(panel->error().c_str());
    }
}
BENCHMARK(BM_HostFrameMoving)->Unit(benchmark::kMicrosecond);

void BM_PlainCompositorMoving(benchmark::State& state) {
    std::unique_ptr<Panel> panel = OpenBenchPanel();
    int frame = 0;
    for (auto _ : state) {
        MoveValues(*panel, ++frame);
        for (auto& gauge : panel->gauges())
            if (!gauge->Update()) state.SkipWithError(gauge->error().c_str());
        PlainCompose(*panel);
    }
}
BENCHMARK(BM_PlainCompositorMoving)->Unit(benchmark::kMicrosecond);

void BM_HostFrameUnchanged(benchmark::State& state) {
    std::unique_ptr<Panel> panel = OpenBenchPanel();
    MoveValues(*panel, 1);
    panel->Step();
    for (auto _ : state)
        if (!panel->Step()) state.SkipWithError(panel->error().c_str());
}
BENCHMARK(BM_HostFrameUnchanged)->Unit(benchmark::kMicrosecond);

void BM_PlainCompositorUnchanged(benchmark::State& state) {
    std::unique_ptr<Panel> panel = OpenBenchPanel();
    MoveValues(*panel, 1);
    for (auto _ : state) {
        for (auto& gauge : panel->gauges())
            if (!gauge->Update()) state.SkipWithError(gauge->error().c_str());
        PlainCompose(*panel);
    }
}
BENCHMARK(BM_PlainCompositorUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
