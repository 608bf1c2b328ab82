// The lamp's search for the host's main window. This test program puts its
// own FindWindowA in front of the platform's (the modules bind to the
// program's exported one) to watch every search the lamp makes.
#include <dlfcn.h>

#include <string>
#include <utility>

#include "platform/platform_host.h"
#include "tests/lamp/lamp_fixture.h"

namespace {

struct Search {
    std::string class_name, title;
    bool operator==(const Search& other) const { return class_name == other.class_name && title == other.title; }
};
std::ostream& operator<<(std::ostream& out, const Search& s) { return out << s.class_name << "/" << s.title; }

std::vector<Search> searches;
std::vector<HWND> answers;

const Search kFs98 = {"FS98MAIN", "Microsoft Flight Simulator 98"};
const Search kCfs = {"MSCFSMAIN", "Microsoft Combat Flight Simulator"};

}  // namespace

extern "C" __attribute__((visibility("default"))) HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
    using Fn = HWND (*)(LPCSTR, LPCSTR);
    static const Fn platform = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "FindWindowA"));
    const HWND answer = platform(class_name, title);
    searches.push_back({class_name ? class_name : "(null)", title ? title : "(null)"});
    answers.push_back(answer);
    return answer;
}

namespace {

struct WindowCase {
    const char* name;
    std::vector<Search> open;       // top-level windows on the desktop
    std::vector<Search> expected;   // the searches the lamp makes
    int found;                      // which open window the lamp takes, -1 none
};

const WindowCase kWindowCases[] = {
    {"flight simulator 98", {kFs98}, {kFs98}, 0},
    {"both hosts", {kCfs, kFs98}, {kFs98}, 1},
    {"combat flight simulator only", {kCfs}, {kFs98, kCfs}, 0},
    {"neither", {}, {kFs98, kCfs}, -1},
    {"right class, other title", {{"FS98MAIN", "Untitled - Notepad"}}, {kFs98, kCfs}, -1},
};

class LampWindow : public ::testing::TestWithParam<const LampCase*> {
protected:
    void TearDown() override { EXPECT_EQ(SoundDeviceLiveObjects(), 0) << "a sound object outlived the test"; }
};

TEST_P(LampWindow, SearchesFlightSimulatorThenCombatFlightSimulator) {
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.name);
        SoundDeviceReset();
        // A window is needed for sound: without one, the lamp must stay silent.
        SoundDeviceSetFaults(SOUND_FAULT_NULL_WINDOW);
        std::vector<HWND> open;
        for (const Search& w : c.open) open.push_back(PlatformCreateWindow(w.class_name.c_str(), w.title.c_str()));
        {
            LoadedLamp lamp(*GetParam());
            ASSERT_TRUE(lamp.module.loaded()) << lamp.module.error();
            lamp.Install();
            for (int round = 0; round < 2; ++round) {  // each initialize searches afresh
                searches.clear();
                answers.clear();
                SoundDeviceCounters before, after;
                SoundDeviceGetCounters(&before);
                lamp.Initialize();
                SoundDeviceGetCounters(&after);
                const HWND expected = c.found >= 0 ? open[c.found] : nullptr;
                EXPECT_EQ(searches, c.expected);
                ASSERT_FALSE(answers.empty());
                EXPECT_EQ(answers.back(), expected);
                EXPECT_EQ(after.cooperative_calls, before.cooperative_calls + 1);
                EXPECT_EQ(after.last_window, expected) << "the sound player is opened on the window found";
                EXPECT_EQ(LiveSlotBuffers().size(), c.found >= 0 ? 1u : 0u) << "sound opened on the window found";
                TakeSoundEvents();
                // Lit and dark as usual, with or without sound.
                EXPECT_EQ(lamp.Update(GetParam()->lit), 1.0);
                EXPECT_EQ(TakeSoundCalls().size(), c.found >= 0 ? 2u : 0u);
                EXPECT_EQ(lamp.Update(GetParam()->dark), 0.0);
                lamp.Kill();
            }
        }
        for (HWND w : open) PlatformDestroyWindow(w);
    }
    SoundDeviceSetFaults(SOUND_FAULT_NONE);
}

INSTANTIATE_TEST_SUITE_P(Lamps, LampWindow, ::testing::ValuesIn(kLamps), LampName);

}  // namespace
