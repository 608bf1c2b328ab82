// What a lamp's value callback pays for its sound calls, and what the WAV
// walk costs on the warning sound's layout; each with the heap allocations
// its timed loop made, per call.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <stdio.h>
#include <stdlib.h>

#include "bench/support/allocation_counter.h"
#include "platform/sound_device.h"
#include "sound/sound_player.h"
#include "sound/wav_reader.h"
#include "tests/sound/wave_image.h"

const char ModuleFileName[] = "TVK_test.sound.gau";

namespace {

// The caller reads the count after its setup and just before the loop, so opening the player or
// building the image stays out of the figure. kAvgIterations divides by the iterations: 2000
// allocations in 1000 passes are reported as 2.
void ReportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(AllocationCount() - before),
                                                           benchmark::Counter::kAvgIterations);
    if (!AllocationCountingWorks()) state.SetLabel("allocations not counted in this build");
}

// The fixture module loaded and the player open on the software device.
class OpenPlayer {
public:
    OpenPlayer() {
        module_ = dlopen(SOUND_FIXTURE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (module_ == nullptr) {
            fprintf(stderr, "sound_bench: cannot load %s: %s\n", SOUND_FIXTURE_PATH, dlerror());
            exit(1);
        }
        SoundDeviceReset();
        SoundInit(nullptr);
        // Played once before any timing, so a player that does not work ends the process instead
        // of yielding a figure for failing calls.
        if (SoundPlay(0) != 1) {
            fprintf(stderr, "sound_bench: the player did not open on the software device\n");
            exit(1);
        }
    }
    ~OpenPlayer() {
        // The reverse of the constructor's order: the player is shut down while the module is
        // still mapped.
        SoundShutdown();
        dlclose(module_);
    }

private:
    void* module_;
};

void BM_SoundPlay(benchmark::State& state) {
    OpenPlayer player;
    const uint64_t before = AllocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(SoundPlay(0));
    ReportAllocations(state, before);
}
BENCHMARK(BM_SoundPlay);

void BM_SoundSetVolume(benchmark::State& state) {
    OpenPlayer player;
    int volume = 0;
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SoundSetVolume(0, volume));
        // Starting at 0 this gives -10000, then -10000 + 10000 = 0 again, so each call asks for a
        // different volume from the one before.
        volume = -10000 - volume;  // full and silent in turn, as a lamp does
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_SoundSetVolume);

void BM_ParseWave(benchmark::State& state) {
    const std::vector<uint8_t> image = BuildStopImage();
    const void* format;
    const uint8_t* data;
    uint32_t size;
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseWave(image.data(), &format, &data, &size));
        // Makes the compiler treat the three outputs, whose addresses were passed out, as
        // observed; otherwise only the return value is kept alive.
        benchmark::ClobberMemory();
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_ParseWave);

// Parses the same image as BM_ParseWave but passes its length too, so the difference between the
// two figures is the price of the bounded variant.
void BM_ParseWaveBounded(benchmark::State& state) {
    const std::vector<uint8_t> image = BuildStopImage();
    const void* format;
    const uint8_t* data;
    uint32_t size;
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ParseWaveBounded(image.data(), static_cast<uint32_t>(image.size()), &format, &data, &size));
        benchmark::ClobberMemory();
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_ParseWaveBounded);

}  // namespace

BENCHMARK_MAIN();
