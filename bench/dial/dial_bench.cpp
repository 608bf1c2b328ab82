// Cost per call of the dial's value callbacks, reached as the host reaches
// them: Linkage -> header -> element chain -> each element's callback field.
// Goal: at most 2 ns per call natively.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "panel/gauge_records.h"

namespace {

// Pointers into the loaded module's own records. They stay valid because the library handle is
// never closed.
struct Dial {
    IconElement* off_flag;
    NeedleElement* mach_card;
    NeedleElement* index_pointer;
    NeedleElement* pointer_disc;
};

Dial LoadDial() {
    void* library = dlopen(DIAL_GAUGE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "error: cannot load the dial module: %s\n", dlerror());
        std::exit(1);
    }
    auto* linkage = static_cast<ModuleLinkage*>(dlsym(library, "Linkage"));
    if (linkage == nullptr) {
        std::fprintf(stderr, "error: %s exports no Linkage\n", DIAL_GAUGE_PATH);
        std::exit(1);
    }
    // The walk relies on the module linking flag, card, index and disc behind the face in exactly
    // this order, one next[0] at a time. The casts below also need each element record to begin
    // with its ElementHeader.
    ElementHeader* face = linkage->gauges[0]->elements[0];
    ElementHeader* flag = face->next[0];
    ElementHeader* card = flag->next[0];
    ElementHeader* index = card->next[0];
    ElementHeader* disc = index->next[0];
    return {reinterpret_cast<IconElement*>(flag), reinterpret_cast<NeedleElement*>(card),
            reinterpret_cast<NeedleElement*>(index), reinterpret_cast<NeedleElement*>(disc)};
}

// Filled during static initialization, before main, so a module that fails to load ends the
// process before a benchmark runs.
const Dial dial = LoadDial();

// Inputs cycled through so that every branch of each callback is taken.
template <typename Element>
void RunCallback(benchmark::State& state, Element* element, const double (&inputs)[8]) {
    // Fetched once outside the loop, so the timing covers the store and the indirect call but not
    // the lookup.
    ValueCallback callback = element->value_callback;
    ModuleVar* var = &element->var;
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index over the eight inputs: call 9 has i = 8, and 8 & 7 is 0, the
        // first input again.
        var->value = inputs[i++ & 7];
        benchmark::DoNotOptimize(callback(var));
    }
}

void BM_OffFlagValue(benchmark::State& state) {
    const double inputs[8] = {-3.0, 0.0, 0.5, 425.25, 1.0, -1.0, 2.0, 0.0};
    RunCallback(state, dial.off_flag, inputs);
}

void BM_KnotsNeedleValue(benchmark::State& state) {
    const double inputs[8] = {-3.0, 0.0, 0.5, 425.25, 850.0, 850.5, 12000.0, 300.0};
    RunCallback(state, dial.pointer_disc, inputs);
}

void BM_MachCardValue(benchmark::State& state) {
    const double inputs[8] = {0.0, 20479.6875, 65535.0, -20479.6875, 30000.0, 10000.0, 45055.3125, 5000.0};
    // RunCallback writes only the card's own variable, so the disc's angle is fixed here, the same
    // for each run.
    dial.pointer_disc->current_angle = 200.0;
    RunCallback(state, dial.mach_card, inputs);
}

BENCHMARK(BM_OffFlagValue);
BENCHMARK(BM_KnotsNeedleValue);
BENCHMARK(BM_MachCardValue);

}  // namespace

BENCHMARK_MAIN();
