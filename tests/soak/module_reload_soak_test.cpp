// Each module loaded, run and unloaded a thousand times in one process, as a
// panel builder reloading a panel does: the process's heap, resident memory
// and open descriptors end where they began, and every fresh load starts
// from the module's initial state.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/platform_host.h"
#include "tests/lamp/lamp_harness.h"
#include "tests/soak/process_usage.h"

namespace {

constexpr long kLoads = 1000;
// Loads before the baseline is taken, so that the loader's one-time
// allocations (symbol caches, scope arrays) are not counted as growth.
constexpr long kWarmUpLoads = 20;
// Resident memory moves with the allocator's page use; a leak of one
// warning buffer per load would grow it by more than 12 MB.
constexpr long kResidentSlackPages = 256;

struct Usage {
    size_t heap;
    long resident;
    int descriptors;
};

Usage Measure() { return {HeapBytesInUse(), ResidentPages(), OpenFileDescriptors()}; }

// One load, run and unload; false (with `why`) when the module misbehaved.
using RunOnce = std::function<bool(std::string& why)>;

// A lamp: lit before GaugeKill, so that a load that did not start afresh
// would hold its warning back on the next lighting.
bool RunLamp(const LampCase& c, std::string& why) {
    LoadedLamp lamp(c);
    if (!lamp.module.loaded()) return why = lamp.module.error(), false;
    lamp.Install();
    lamp.Initialize();
    TakeSoundEvents();
    const double lit = lamp.Update(c.lit);
    const std::vector<SoundCall> heard = TakeSoundCalls();
    const double dark = lamp.Update(c.dark);
    lamp.Update(c.lit);
    lamp.Kill();
    if (lit != 1.0 || dark != 0.0) return why = "wrong icon states", false;
    if (heard != std::vector<SoundCall>{kFullVolume, kPlay}) return why = "no warning on the first lighting", false;
    if (SoundDeviceLiveObjects() != 0) return why = "sound objects alive after GaugeKill", false;
    return true;
}

// The dial: every element's callback once, through the records.
bool RunDial(std::string& why) {
    TestModule module(DIAL_GAUGE_PATH);
    if (!module.loaded()) return why = module.error(), false;
    RecordingServices services;
    char image_record[16] = {};
    services.image_record = image_record;
    module.imports()->entries[0].import_ptr = services.table();
    GaugeHeader* header = module.header();
    header->gauge_install(0);
    header->gauge_initialize();
    header->gauge_update();
    int callbacks = 0;
    for (ElementHeader* e = module.background()->next[0]; e != nullptr; e = e->next ? e->next[0] : nullptr) {
        // Every element over the face has its variable and callback at the same place.
        NeedleElement* element = reinterpret_cast<NeedleElement*>(e);
        element->var.value = 425.0;
        element->value_callback(&element->var);
        ++callbacks;
    }
    header->gauge_draw();
    header->gauge_kill();
    if (callbacks != 4) return why = "expected 4 elements over the face, found " + std::to_string(callbacks), false;
    return true;
}

struct ModuleCase {
    const char* name;
    RunOnce run;
};

// Test output names the module, not the case's bytes.
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class ModuleReloadSoak : public ::testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override {
        SoundDeviceReset();
        window_ = PlatformCreateWindow("FS98MAIN", "Microsoft Flight Simulator 98");
    }
    void TearDown() override {
        PlatformDestroyWindow(window_);
        SoundDeviceReset();
    }
    HWND window_ = nullptr;
};

TEST_P(ModuleReloadSoak, NoGrowthInMemoryOrHandles) {
    std::string why;
    for (long i = 0; i < kWarmUpLoads; ++i) ASSERT_TRUE(GetParam().run(why)) << "warm-up load " << i << ": " << why;
    Measure();  // the first reads of /proc leave stdio's lasting state allocated
    const Usage before = Measure();
    for (long i = 0; i < kLoads; ++i) ASSERT_TRUE(GetParam().run(why)) << "load " << i << ": " << why;
    const Usage after = Measure();

    EXPECT_EQ(after.descriptors, before.descriptors) << "open descriptors after " << kLoads << " loads";
    EXPECT_EQ(after.heap, before.heap) << "heap bytes in use after " << kLoads << " loads";
    // The address sanitizer holds freed blocks in quarantine, so resident
    // memory grows with what was freed there; its heap count above is exact.
    if (!kUnderSanitizer) {
        EXPECT_LE(after.resident - before.resident, kResidentSlackPages) << "resident pages after " << kLoads << " loads";
    }
}

const ModuleCase kModules[] = {
    {"press", [](std::string& why) { return RunLamp(kPressLamp, why); }},
    {"overspd", [](std::string& why) { return RunLamp(kOverspdLamp, why); }},
    {"dial", RunDial},
};

INSTANTIATE_TEST_SUITE_P(Modules, ModuleReloadSoak, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) { return info.param.name; });

}  // namespace
