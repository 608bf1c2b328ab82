// Modules that keep a host service busy with little code of their own: the
// host's work for them counts toward the call's limit, so each call ends
// with the budget message naming the module, the routine or callback, the
// service and the limit, and what a module may make the host hold is capped.
// Each case ran for minutes or hours (or grew without end) before the work
// was counted; the default limit is used, as a user would meet it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/cockpit/panel.h"

namespace {

constexpr uint32_t kAirspeed = 0x3D;

std::string Hostile(const std::string& kind) {
    const std::string path = std::string(PE_HOSTILE_DIR) + "/TVK_test." + kind + ".gau";
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? path : std::string();
}

struct WorkCase {
    const char* kind;
    bool fails_on_open;              // else on the first update with airspeed set
    std::vector<std::string> said;   // all in the error
};

TEST(PeHostWorkTest, ModulesThatKeepAServiceBusyEndAtTheLimit) {
    unsetenv("PANELHOST_GUEST_INSTRUCTIONS");
    const std::string limit = "after 50000000 instructions, the limit for one call";
    const WorkCase cases[] = {
        // Lock and Unlock of an 8 MiB buffer: a few instructions a loop, 24 MiB copied and cleared.
        {"locker", false, {": TVK_test.locker: GaugeUpdate: value callback of element 4096: ", ": value callback at 0x",
                           ", in IDirectSoundBuffer::", limit}},
        // DirectSoundCreate and Release: nothing held, but each call is work.
        {"churner", true, {": TVK_test.churner: GaugeInitialize: ", ": routine at 0x", limit}},
        // DirectSoundCreate without Release: capped.
        {"collector", true,
         {": TVK_test.collector: GaugeInitialize: ", ": routine at 0x",
          "a DirectSound object would pass the cap on what a module may hold (8 DirectSound objects; 8 held)"}},
    };
    for (const WorkCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string module = Hostile(c.kind);
        if (module.empty()) GTEST_SKIP() << "the hostile modules are built by the win32 preset";
        PanelLayout layout;
        layout.width = 400;
        layout.height = 400;
        layout.gauges = {{module, 0, 0}};
        std::string error;
        std::unique_ptr<Panel> panel = Panel::Open(layout, BackendChoice::kPe, &error);
        if (!c.fails_on_open) {
            ASSERT_TRUE(panel) << error;
            ASSERT_TRUE(panel->Step()) << panel->error();  // airspeed 0: the callback returns
            panel->variables().Set(kAirspeed, 250);
            ASSERT_FALSE(panel->Step());
            error = panel->error();
        } else {
            ASSERT_FALSE(panel) << "opened";
        }
        EXPECT_NE(error.find(module), std::string::npos) << error;
        for (const std::string& part : c.said) EXPECT_NE(error.find(part), std::string::npos) << part << "\n" << error;
    }
}

}  // namespace
