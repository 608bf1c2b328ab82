// The lighting rule both lamps share: the warning sounds once per lighting and
// is muted on every dark update. Sound calls are observed on the sound device.
#include <limits>

#include "tests/lamp/lamp_fixture.h"

namespace {

using Calls = std::vector<SoundCall>;

struct Step {
    bool lit;
    Calls sound;
    double result;
};

// Sequences of updates from a lamp that has not lit since it was loaded; each
// row of the transition table appears as a step after the state it needs.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

const Step kLitFromDark = {true, {kFullVolume, kPlay}, 1.0};
const Step kLitAgain = {true, {}, 1.0};
const Step kDark = {false, {kSilence}, 0.0};

const Sequence kSequences[] = {
    {"dark before ever lit", {kDark, kDark}},
    {"lighting sounds once", {kLitFromDark, kLitAgain, kLitAgain}},
    {"going dark mutes", {kLitFromDark, kDark}},
    {"lit, dark, lit restarts", {kLitFromDark, kDark, kLitFromDark}},
    {"dark, lit", {kDark, kLitFromDark, kLitAgain, kDark, kDark}},
};

using LampLighting = LampTest;

TEST_P(LampLighting, TransitionTable) {
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.name);
        // A fresh module for each sequence, so that each starts as loaded:
        // the old one is unloaded before the file is loaded again.
        lamp_.reset();
        lamp_ = std::make_unique<LoadedLamp>(*GetParam());
        Start();
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            EXPECT_EQ(lamp().Update(step.lit ? GetParam()->lit : GetParam()->dark), step.result) << "step " << i;
            EXPECT_EQ(TakeSoundCalls(), step.sound) << "step " << i;
        }
    }
}

TEST_P(LampLighting, TheWarningIsHeardFromItsStartAtFullVolume) {
    Start();
    lamp().Update(GetParam()->lit);
    std::vector<uint32_t> slots = LiveSlotBuffers();
    ASSERT_EQ(slots.size(), 1u);
    SoundBufferInfo info;
    ASSERT_TRUE(SoundDeviceBufferInfo(0, &info));
    EXPECT_TRUE(info.playing);
    EXPECT_EQ(info.volume, 0);
    EXPECT_EQ(info.size, 13142u);
    lamp().Update(GetParam()->dark);
    ASSERT_TRUE(SoundDeviceBufferInfo(0, &info));
    EXPECT_EQ(info.volume, -10000) << "muted, not stopped";
}

TEST_P(LampLighting, AHundredLitUpdatesMakeNoSoundCall) {
    Start();
    lamp().Update(GetParam()->lit);
    EXPECT_EQ(TakeSoundCalls(), (Calls{kFullVolume, kPlay}));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(lamp().Update(GetParam()->lit), 1.0);
    EXPECT_EQ(TakeSoundCalls(), Calls{});
}

TEST_P(LampLighting, KilledWhileLitStaysQuietAfterInitializeUntilDarkOnce) {
    Start();
    lamp().Update(GetParam()->lit);
    lamp().Kill();
    lamp().Initialize();
    TakeSoundCalls();
    EXPECT_EQ(lamp().Update(GetParam()->lit), 1.0);
    EXPECT_EQ(lamp().Update(GetParam()->lit), 1.0);
    EXPECT_EQ(TakeSoundCalls(), Calls{}) << "the flag survives kill and initialize";
    EXPECT_EQ(lamp().Update(GetParam()->dark), 0.0);
    EXPECT_EQ(lamp().Update(GetParam()->lit), 1.0);
    EXPECT_EQ(TakeSoundCalls(), (Calls{kSilence, kFullVolume, kPlay}));
}

// Without a sound device the lamp lights and goes dark just the same.
TEST_P(LampLighting, SilentWhenDirectSoundIsUnavailable) {
    for (uint32_t fault : {SOUND_FAULT_CREATE, SOUND_FAULT_COOPERATIVE, SOUND_FAULT_CREATE_BUFFER}) {
        SCOPED_TRACE(fault);
        lamp_.reset();
        lamp_ = std::make_unique<LoadedLamp>(*GetParam());
        SoundDeviceSetFaults(fault);
        Start();
        EXPECT_TRUE(LiveSlotBuffers().empty());
        const bool lit_steps[] = {true, true, false, true, false};
        for (bool lit : lit_steps) EXPECT_EQ(lamp().Update(lit ? GetParam()->lit : GetParam()->dark), lit ? 1.0 : 0.0);
        EXPECT_EQ(TakeSoundCalls(), Calls{});
        lamp().Kill();
        SoundDeviceSetFaults(SOUND_FAULT_NONE);
    }
}

// RefreshVar exactly once per update in the flap lamp, lit or dark or not a
// number; never in the pressure lamp, whose callback calls no service at all.
TEST_P(LampLighting, RefreshVarOncePerUpdateOnlyWhereItIsRead) {
    lamp().Install();
    lamp().Initialize();
    const std::vector<ModuleVar*> vars = lamp().BoundVars();
    ASSERT_EQ(vars.size(), 2u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LampInput inputs[] = {GetParam()->lit, GetParam()->dark, {nan, nan}, {100.0, 10000.0}, {0.0, 0.0}};
    for (const LampInput& input : inputs) {
        lamp().services.calls.clear();
        lamp().Update(input);
        if (GetParam()->refreshes_var_b) {
            ASSERT_EQ(lamp().services.calls.size(), 1u);
            EXPECT_EQ(lamp().services.calls[0],
                      (ServiceCall{SERVICE_REFRESH_VAR, {reinterpret_cast<uintptr_t>(vars[1])}}))
                << "LampVarB, the flap input";
        } else {
            EXPECT_TRUE(lamp().services.calls.empty());
        }
    }
}

INSTANTIATE_FOR_BOTH_LAMPS(LampLighting);

}  // namespace
