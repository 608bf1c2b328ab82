// Two lamps on one panel, in one process: each keeps its own flag, sound
// player and records.
#include <cstring>

#include "platform/platform_host.h"
#include "tests/lamp/lamp_fixture.h"

namespace {

// The bytes of every record a lamp supplies, to see that nothing else wrote them.
std::string Snapshot(LoadedLamp& lamp, const MouseRect* mouse, const std::vector<ModuleVar*>& vars) {
    // The bytes are copied as they stand, so a pointer field compares by address and not by what
    // it points to. The mouse list must not be null and must hold at least three entries.
    std::string bytes;
    auto add = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    add(lamp.header(), sizeof(GaugeHeader));
    add(lamp.background(), sizeof(StaticImageElement));
    add(lamp.icon(), sizeof(IconElement));
    add(lamp.background()->header.failures, sizeof(FailureRecord));
    add(mouse, 3 * sizeof(MouseRect));
    for (ModuleVar* var : vars) add(var, sizeof(ModuleVar));
    return bytes;
}

// Both lamps are loaded as members before SetUp runs, then installed and initialized in turn,
// press first. Their service logs are left uncleared, since Mouse and BoundVars read them, while
// the sound log is emptied so that a test sees only its own events.
class LampPair : public ::testing::Test {
protected:
    void SetUp() override {
        SoundDeviceReset();
        window_ = PlatformCreateWindow("FS98MAIN", "Microsoft Flight Simulator 98");
        for (LoadedLamp* lamp : {&press, &overspd}) {
            ASSERT_TRUE(lamp->module.loaded()) << lamp->module.error();
            lamp->Install();
            lamp->Initialize();
            const std::vector<uint32_t> slots = LiveSlotBuffers();
            ASSERT_FALSE(slots.empty());
            // The newest buffer is taken to be the last in the list, and the comparison gives
            // index 0 for press and 1 for overspd. Had overspd made no buffer, back() would return
            // press's id again and the check after the loop would fail.
            buffer_[lamp == &overspd] = slots.back();
        }
        ASSERT_NE(press_buffer(), overspd_buffer()) << "each lamp has its own sound buffer";
        TakeSoundEvents();
    }
    void TearDown() override {
        // The members are destroyed only after TearDown, so the lamps are killed here, ahead of
        // the window and the count of live objects.
        overspd.Kill();
        press.Kill();
        PlatformDestroyWindow(window_);
        EXPECT_EQ(SoundDeviceLiveObjects(), 0);
    }
    uint32_t press_buffer() const { return buffer_[0]; }
    uint32_t overspd_buffer() const { return buffer_[1]; }
    // The mouse list, as InstallMouseRects received it.
    const MouseRect* Mouse(LoadedLamp& lamp) {
        // Expects InstallMouseRects as the second call in the log; a cleared log or another call
        // in that place gives null.
        if (lamp.services.calls.size() < 2 || lamp.services.calls[1].slot != SERVICE_INSTALL_MOUSE_RECTS) return nullptr;
        return reinterpret_cast<const MouseRect*>(lamp.services.calls[1].args[0]);
    }

    LoadedLamp press{kPressLamp};
    LoadedLamp overspd{kOverspdLamp};
    HWND window_ = nullptr;
    uint32_t buffer_[2] = {0, 0};
};

TEST_F(LampPair, LightingOneTouchesNothingOfTheOther) {
    const MouseRect* mouse = Mouse(overspd);
    ASSERT_NE(mouse, nullptr);
    const std::vector<ModuleVar*> vars = overspd.BoundVars();
    ASSERT_EQ(vars.size(), 2u);
    const std::string overspd_before = Snapshot(overspd, mouse, vars);
    // The clearing has to follow the fetching of the mouse list and the variables, which come from
    // these logs.
    press.services.calls.clear();
    overspd.services.calls.clear();

    EXPECT_EQ(press.Update(kPressLamp.lit), 1.0);
    // Taken once and filtered twice, because taking empties the log.
    std::vector<SoundEvent> events = TakeSoundEvents();
    EXPECT_EQ(SoundCallsOn(events, press_buffer()), (std::vector<SoundCall>{kFullVolume, kPlay}));
    EXPECT_EQ(SoundCallsOn(events, overspd_buffer()), std::vector<SoundCall>{});
    EXPECT_TRUE(overspd.services.calls.empty()) << "no service call through the other lamp's table";
    // Must come before overspd's own Update, which writes its icon variable and so may change
    // these bytes.
    EXPECT_EQ(Snapshot(overspd, mouse, vars), overspd_before);

    // The other lamp's flag is untouched: it still sounds when it lights.
    EXPECT_EQ(overspd.Update(kOverspdLamp.lit), 1.0);
    events = TakeSoundEvents();
    EXPECT_EQ(SoundCallsOn(events, overspd_buffer()), (std::vector<SoundCall>{kFullVolume, kPlay}));
    EXPECT_EQ(SoundCallsOn(events, press_buffer()), std::vector<SoundCall>{});

    // Darkening one mutes only its own sound.
    EXPECT_EQ(press.Update(kPressLamp.dark), 0.0);
    events = TakeSoundEvents();
    EXPECT_EQ(SoundCallsOn(events, press_buffer()), std::vector<SoundCall>{kSilence});
    EXPECT_EQ(SoundCallsOn(events, overspd_buffer()), std::vector<SoundCall>{});
}

TEST_F(LampPair, KillingOneLeavesTheOthersSoundPlayerOpen) {
    press.Kill();
    const std::vector<uint32_t> slots = LiveSlotBuffers();
    ASSERT_EQ(slots, std::vector<uint32_t>{overspd_buffer()});
    // Drops what killing press may have logged, leaving only the events of the update that
    // follows.
    TakeSoundEvents();
    EXPECT_EQ(overspd.Update(kOverspdLamp.lit), 1.0);
    EXPECT_EQ(SoundCallsOn(TakeSoundEvents(), overspd_buffer()), (std::vector<SoundCall>{kFullVolume, kPlay}));
}

}  // namespace
