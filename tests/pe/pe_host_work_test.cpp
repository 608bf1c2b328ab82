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
#include "host/pe/pe_backend.h"
#include "tests/pe/pe_test_support.h"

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
        // DrawElements with nothing changed: nothing drawn, but each call is work.
        {"drawer", true, {": TVK_test.drawer: GaugeInitialize: ", ", in panel service slot 29 (DrawElements), ", limit}},
        // BindVar of variable after variable: capped.
        {"binder", true, {": TVK_test.binder: GaugeInitialize: BindVar: more than 256 variables bound, the limit for a gauge"}},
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

// A services handler that says each call drew a gigabyte of pixels.
class LavishDrawer : public RecordingHandler {
public:
    using RecordingHandler::RecordingHandler;
    uint64_t LastServiceDrawnBytes() const override { return 1ull << 30; }
};

// What the host core's services draw counts too: one service that drew a
// gigabyte passes any limit a call has.
TEST(PeHostWorkTest, PixelsAServiceDrewCountTowardTheLimit) {
    const std::string path = PeModulePath("TVK_test.frame.gau");
    SKIP_IF_NO_PE_MODULE(path, "TVK_test.frame.gau");
    unsetenv("PANELHOST_GUEST_INSTRUCTIONS");
    std::string error;
    std::unique_ptr<ModuleBackend> module = OpenPeModule(path, &error);
    ASSERT_TRUE(module) << error;
    LavishDrawer handler(module.get());
    ASSERT_TRUE(module->WriteAddress(module->import_table() + module->layout().import_ptr,
                                     module->InstallServices(&handler)));
    ModuleAddress install = 0;
    ASSERT_TRUE(module->ReadAddress(GaugeHeaderOf(*module) + module->layout().header_install, &install));
    const uint32_t parameter = 0;
    uint32_t result = 0;
    CallError call_error;
    EXPECT_FALSE(module->CallRoutine(install, &parameter, 1, &result, &call_error));
    EXPECT_EQ(handler.calls.size(), 1u) << "ended at the first service";
    EXPECT_NE(call_error.message.find("after 50000000 instructions, the limit for one call"), std::string::npos)
        << call_error.message;
}

}  // namespace
