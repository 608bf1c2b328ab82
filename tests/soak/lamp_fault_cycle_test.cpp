// Ten thousand initialize/kill cycles of each lamp while the sound device
// fails at random points: at creation, on the window, on the buffers, while
// filling, by losing the buffer, on restore and on play. The lamp's icon
// states never change with the failures, and after every GaugeKill no sound
// object is left alive; a cycle without failures still sounds the warning.
#include <random>

#include "tests/lamp/lamp_fixture.h"
#include "tests/soak/range_faults.h"

namespace {

constexpr long kCycles = 10000;

constexpr uint32_t kFaults[] = {
    SOUND_FAULT_CREATE,         SOUND_FAULT_COOPERATIVE, SOUND_FAULT_NULL_WINDOW,  SOUND_FAULT_CREATE_BUFFER,
    SOUND_FAULT_CREATE_PRIMARY, SOUND_FAULT_LOCK,        SOUND_FAULT_LOCK_SPLIT,   SOUND_FAULT_LOSE_ON_PLAY,
    SOUND_FAULT_RESTORE,        SOUND_FAULT_PLAY,
};

// Updates of one cycle: the icon state each must give, failures or not.
struct Step {
    bool lit;
    double state;
};
constexpr Step kSteps[] = {{false, 0.0}, {true, 1.0}, {true, 1.0}, {false, 0.0}, {true, 1.0}, {false, 0.0}};

class FaultPicker {
public:
    explicit FaultPicker(uint64_t seed) : random_(seed) {}
    bool OneIn(uint32_t n) { return random_() % n == 0; }
    // Each fault with a chance of one in four.
    uint32_t Faults() {
        uint32_t faults = 0;
        for (uint32_t fault : kFaults)
            if (OneIn(4)) faults |= fault;
        return faults;
    }

private:
    std::mt19937_64 random_;
};

using LampFaultCycles = LampTest;

TEST_P(LampFaultCycles, StatesUnchangedAndNothingLiveAfterEachKill) {
    const LampCase& c = *GetParam();
    FaultPicker pick(0xfa017 + c.icon_var_id);
    RangeFaults states, leftovers, silent;
    long healthy_cycles = 0;
    long unheard_lightings = 0;

    for (long cycle = 0; cycle < kCycles; ++cycle) {
        // Now and then the host's window is gone, so the player gets a null one.
        const bool without_window = pick.OneIn(8);
        if (without_window) PlatformDestroyWindow(window_);
        const uint32_t at_start = pick.OneIn(4) ? 0 : pick.Faults();
        SoundDeviceSetFaults(at_start);
        lamp().Install();
        lamp().Initialize();

        bool failed_midway = false;
        std::vector<SoundCall> lighting_sound;
        for (size_t s = 0; s < sizeof kSteps / sizeof kSteps[0]; ++s) {
            // A failure may also strike between two updates.
            if (pick.OneIn(6)) {
                failed_midway = true;
                if (pick.OneIn(2))
                    SoundDeviceLoseBuffers();
                else
                    SoundDeviceSetFaults(pick.Faults());
            }
            TakeSoundEvents();
            const double state = lamp().Update(kSteps[s].lit ? c.lit : c.dark);
            states.Check(state == kSteps[s].state, "icon state", cycle, double(s), state);
            if (s == 1) lighting_sound = TakeSoundCalls();
        }
        lamp().Kill();
        SoundDeviceSetFaults(SOUND_FAULT_NONE);
        leftovers.Check(SoundDeviceLiveObjects() == 0, "live sound objects after GaugeKill", cycle, 0,
                        SoundDeviceLiveObjects());
        if (lighting_sound != std::vector<SoundCall>{kFullVolume, kPlay}) ++unheard_lightings;
        if (at_start == 0 && !failed_midway && !without_window) {
            ++healthy_cycles;
            const bool heard = lighting_sound == std::vector<SoundCall>{kFullVolume, kPlay};
            silent.Check(heard, "no warning on lighting in a cycle without failures", cycle, 0, 0);
        }
        if (without_window) window_ = PlatformCreateWindow("FS98MAIN", "Microsoft Flight Simulator 98");
        lamp().services.calls.clear();
        TakeSoundEvents();
    }
    EXPECT_EQ(states.count, 0) << states.first;
    EXPECT_EQ(leftovers.count, 0) << leftovers.first;
    EXPECT_EQ(silent.count, 0) << silent.first;
    EXPECT_GT(healthy_cycles, 0) << "no cycle ran without failures to compare with";
    EXPECT_GT(unheard_lightings, 0) << "the failures never silenced a lighting: did they strike at all?";
}

INSTANTIATE_FOR_BOTH_LAMPS(LampFaultCycles);

}  // namespace
