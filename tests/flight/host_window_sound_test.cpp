// The flap overspeed lamp flown through its lightings on every host window
// and sound device: which window its search finds, whether it sounds, how a
// device that takes back idle buffers' memory is met, and that it lights
// every time, sound or none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/flight/flight.h"
#include "platform/platform_host.h"
#include "platform/sound_device.h"

namespace {

#ifndef FLIGHT_BACKEND
// The build may define FLIGHT_BACKEND to run these same tests on another backend; this value
// applies when it does not.
#define FLIGHT_BACKEND BackendChoice::kNative
#endif

// Class and title must both match, and null means no such window is open, so the tests use these
// two to see which window the host put up.
HWND FindMain() { return FindWindowA("FS98MAIN", "Microsoft Flight Simulator 98"); }
HWND FindFallback() { return FindWindowA("MSCFSMAIN", "Microsoft Combat Flight Simulator"); }

// Lit at about 0.9 s, dark from about 2.1 s, lit again at about 3.9 s.
const char kTwoLightings[] =
    "time,airspeed,flaps\n0,100,0\n1,200,10000\n2,200,10000\n2.2,100,0\n3,100,0\n4,200,10000\n5,200,10000\n";

// Tally of one flight's events. The flag starts true and a single bad start turns it false for
// good, so a flight without any start passes it.
struct Counted {
    int lit = 0, started = 0, lost = 0, restored = 0;
    bool restored_before_each_start = true;  // a lost buffer is brought back before it plays
};

// Walks the events in the order they were logged. Lost, restored, started compares 1 with 1 and
// passes; lost, started compares 1 with 0 and clears the flag.
Counted Count(const std::vector<FlightEvent>& events) {
    Counted c;
    int lost_since_start = 0, restored_since_start = 0;
    for (const FlightEvent& e : events) {
        if (e.kind == EventKind::kLampLit) ++c.lit;
        // The comma keeps both increments under the one condition.
        if (e.kind == EventKind::kSoundBufferLost) ++c.lost, ++lost_since_start;
        if (e.kind == EventKind::kSoundBufferRestored) ++c.restored, ++restored_since_start;
        if (e.kind == EventKind::kSoundStarted) {
            ++c.started;
            if (lost_since_start != restored_since_start) c.restored_before_each_start = false;
            // Each start is judged by what came since the previous one. With running totals, a
            // spare restore early in the flight could hide a missing one later.
            lost_since_start = restored_since_start = 0;
        }
    }
    return c;
}

// The first two fields are the words put after "window=" and "sound-device=", and the test also
// compares them to work out what to expect. A new word here needs those comparisons looked at too.
struct HostCase {
    const char* window;
    const char* sound_device;
    bool sounds;       // the warning is heard
    bool loses;        // its buffer is lost and restored before each play
};

// All nine pairings of three windows and three devices. The warning is heard in four of them: a
// window must be there and the device must not be absent.
const HostCase kCases[] = {
    {"main", "present", true, false},      {"main", "absent", false, false},
    {"main", "loses-buffers", true, true}, {"fallback", "present", true, false},
    {"fallback", "absent", false, false},  {"fallback", "loses-buffers", true, true},
    // Without a window the lamp hands DirectSound a null one, which it refuses.
    {"none", "present", false, false},     {"none", "absent", false, false},
    {"none", "loses-buffers", false, false},
};

// The process id keeps test runs going on at the same time out of each other's files.
std::string OutDir(const std::string& name) {
    return testing::TempDir() + "host-window-sound-" + name + "-" + std::to_string(getpid());
}

TEST(HostWindowAndSound, OverspeedLampLightsEveryTimeAndSoundsWhereTheHostLetsIt) {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(ParseScenario(kTwoLightings, "lightings.csv", &scenario, &error)) << error;
    const PanelLayout layout = SingleModuleLayout(std::string(GAUGE_DIR) + "/TVK_lamp.overspd.gau");
    for (const HostCase& c : kCases) {
        const std::string name = std::string("window=") + c.window + ", sound-device=" + c.sound_device;
        // All cases fail on the same lines, so the trace tells which pairing it was.
        SCOPED_TRACE(name);
        // Made anew for each case, so no choice carries over from the one before.
        HostChoices host;
        ASSERT_TRUE(ApplyHostChoice(std::string("window=") + c.window, &host, &error)) << error;
        ASSERT_TRUE(ApplyHostChoice(std::string("sound-device=") + c.sound_device, &host, &error)) << error;
        // Must come before the panel opens: the counters read below are expected to be exactly 0
        // or 1, which holds only when they start from zero.
        SoundDeviceReset();
        {
            // The panel lives in this inner block so that it is closed before the checks after the
            // block look for leftover windows and sound objects.
            std::unique_ptr<Panel> panel = Panel::Open(layout, FLIGHT_BACKEND, &error, host);
            ASSERT_TRUE(panel) << error;
            // What the lamp's search could find, and what it opened its sound on.
            const HWND expected = std::string(c.window) == "main"       ? FindMain()
                                  : std::string(c.window) == "fallback" ? FindFallback()
                                                                        : nullptr;
            EXPECT_EQ(FindMain() != nullptr, std::string(c.window) == "main");
            EXPECT_EQ(FindFallback() != nullptr, std::string(c.window) == "fallback");
            SoundDeviceCounters counters;
            SoundDeviceGetCounters(&counters);
            // A device that loses buffers still counts as a device; only "absent" expects no
            // device and no cooperative call.
            const bool device = std::string(c.sound_device) != "absent";
            EXPECT_EQ(counters.devices_created, device ? 1u : 0u);
            EXPECT_EQ(counters.cooperative_calls, device ? 1u : 0u);
            // With window "none" the expected handle is null: the call is still counted once and
            // must have been given that null. Without a device no call is made, so there is no
            // window to compare.
            if (device) {
                EXPECT_EQ(counters.last_window, expected) << "DirectSound is tied to the window found";
            }
            EXPECT_EQ(SoundDeviceFaults(), 0u) << "the host's device answers outlive no initialization";

            FlightOptions options;
            options.out_dir = OutDir(std::string(c.window) + "-" + c.sound_device);
            FlightResult result;
            ASSERT_TRUE(Fly(*panel, scenario, options, &result, &error)) << error;
            const Counted n = Count(result.events);
            EXPECT_EQ(n.lit, 2) << "lit at each lighting, sound or none";
            EXPECT_EQ(n.started, c.sounds ? 2 : 0);
            EXPECT_EQ(result.sound_path.empty(), !c.sounds) << "a warning track only when heard";
            // Only whether buffers were lost is checked, not how often, while restores must be
            // exactly two, one for each lighting.
            EXPECT_EQ(n.lost > 0, c.loses);
            EXPECT_EQ(n.restored, c.loses ? 2 : 0) << "restored once before each play";
            EXPECT_TRUE(n.restored_before_each_start);
            std::filesystem::remove_all(options.out_dir);
        }
        EXPECT_EQ(FindMain(), nullptr) << "the window goes with the panel";
        EXPECT_EQ(FindFallback(), nullptr);
        EXPECT_EQ(SoundDeviceFaults(), 0u);
        EXPECT_EQ(SoundDeviceLiveObjects(), 0);
    }
}

// A switch of a test's own, set before the panel opens, stays when the
// host's answers are taken back.
TEST(HostWindowAndSound, HostLeavesOtherFaultSwitchesAsTheyWere) {
    SoundDeviceReset();
    SoundDeviceSetFaults(SOUND_FAULT_LOCK_SPLIT);
    HostChoices host;
    host.sound_device = SoundDeviceChoice::kAbsent;
    host.window = HostWindow::kNone;
    std::string error;
    std::unique_ptr<Panel> panel =
        Panel::Open(SingleModuleLayout(std::string(GAUGE_DIR) + "/TVK_lamp.overspd.gau"), FLIGHT_BACKEND, &error, host);
    ASSERT_TRUE(panel) << error;
    // Compares the whole set of switches, so both a host switch left behind and a test switch
    // dropped would fail.
    EXPECT_EQ(SoundDeviceFaults(), static_cast<uint32_t>(SOUND_FAULT_LOCK_SPLIT));
    // Closed by hand so that the switches can be checked once more after the panel is gone.
    panel.reset();
    EXPECT_EQ(SoundDeviceFaults(), static_cast<uint32_t>(SOUND_FAULT_LOCK_SPLIT));
    // Clears the test's own switch, which would otherwise stay on for later tests in this process.
    SoundDeviceReset();
}

// A panel moved to another window and sound device initializes its gauges
// again there; its variables stay.
TEST(HostWindowAndSound, ChangingTheWindowOrSoundDeviceInitializesTheGaugesAgain) {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(ParseScenario(kTwoLightings, "lightings.csv", &scenario, &error)) << error;
    SoundDeviceReset();
    std::unique_ptr<Panel> panel =
        Panel::Open(SingleModuleLayout(std::string(GAUGE_DIR) + "/TVK_lamp.overspd.gau"), FLIGHT_BACKEND, &error);
    ASSERT_TRUE(panel) << error;
    // A marker value. The scenario drives only airspeed and flaps, so 123 must still be there at
    // every step, after the earlier flights as well.
    panel->variables().Set(0x74, 123);
    const std::string out = OutDir("changed");
    struct Step {
        const char* choice;
        bool sounds;
        // Null when neither window should be open; it then equals neither finder, and both checks
        // below expect no window.
        HWND (*window)();  // the window open afterwards
    } steps[] = {
        {"sound-device=absent", false, FindMain},
        {"window=fallback", false, FindFallback},
        {"sound-device=present", true, FindFallback},
        {"window=none", false, nullptr},
        {"window=main", true, FindMain},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.choice);
        // Starts from the panel's present choices and changes one, so the steps build on each
        // other: "window=fallback" stays silent because the device is still absent from the step
        // before, and "window=main" sounds because "present" was chosen two steps earlier.
        HostChoices host = panel->state().host;
        ASSERT_TRUE(ApplyHostChoice(step.choice, &host, &error)) << error;
        ASSERT_TRUE(panel->SetHostChoices(host, &error)) << error;
        EXPECT_EQ(panel->state().host, host);
        EXPECT_EQ(FindMain() != nullptr, step.window == FindMain);
        EXPECT_EQ(FindFallback() != nullptr, step.window == FindFallback);
        EXPECT_EQ(panel->variables().Get(0x74), 123) << "variables stay";
        FlightOptions options;
        options.out_dir = out;
        FlightResult result;
        ASSERT_TRUE(Fly(*panel, scenario, options, &result, &error)) << error;
        const Counted n = Count(result.events);
        EXPECT_EQ(n.lit, 2);
        EXPECT_EQ(n.started, step.sounds ? 2 : 0);
        // The steps share one directory, so it is emptied before the next flight writes there.
        std::filesystem::remove_all(out);
    }
    // The panel holds the lamp's sound objects, so it has to go before they are counted.
    panel.reset();
    EXPECT_EQ(SoundDeviceLiveObjects(), 0);
}

}  // namespace
