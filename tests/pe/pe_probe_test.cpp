// The probe gauge on the emulated CPU, against the same gauge built natively:
// double results bit for bit, calls nested through services, the kernel and
// user calls, and clear errors for what the host does not provide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/native/native_backend.h"
#include "host/pe/pe_backend.h"
#include "platform/platform_host.h"
#include "tests/pe/pe_test_support.h"
#include "tests/support/test_module.h"

namespace {

// The gauge is opened twice from the same file name: the win32 build through PeModulePath, the
// native build from NATIVE_GAUGE_DIR.
constexpr char kProbe[] = "TVK_test.probe.gau";

// Requests for the probe's generate routine, passed as its single argument by Generate on the
// emulated module and by gauge_generate on the native one. Both builds must agree on the numbers,
// so a new request needs the same value on each side.
enum : uint32_t {
    PROBE_UNKNOWN_IMPORT = 1,
    PROBE_UNKNOWN_SLOT = 2,
    PROBE_RESOURCE_SIZE = 3,
    PROBE_FOREIGN_HANDLE = 4,
    PROBE_FIND_WINDOW = 5,
    PROBE_FIND_NO_WINDOW = 6,
    PROBE_BITMAP_FIRST_WORD = 7,
};

// Comparing the bytes tells apart what == on doubles does not: 0.0 == -0.0 holds although the sign
// bits differ, and a NaN is unequal even to itself. memcpy reads the representation without
// breaking the aliasing rules.
uint64_t Bits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, 8);
    return bits;
}

// Every test starts from a freshly opened module whose services are already wired to a recording
// handler, so no guest state passes from one test to the next. The tests reach the gauge only
// through addresses in the module's memory, with field offsets taken from its RecordLayout.
class PeProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string path = PeModulePath(kProbe);
        SKIP_IF_NO_PE_MODULE(path, kProbe);
        std::string error;
        module = OpenPeModule(path, &error);
        ASSERT_TRUE(module) << error;
        handler = std::make_unique<RecordingHandler>(module.get());
        // A recognisable value, so that a routine's result can be checked as the one its service
        // returned and not a leftover 0 or 1.
        handler->result = 0x600D;
        // The services table's address goes into the import table before any routine runs, since
        // the gauge reaches its services through that pointer. NativeProbe does the same with
        // entries[0].import_ptr.
        ASSERT_TRUE(module->WriteAddress(module->import_table() + l().import_ptr, module->InstallServices(handler.get())));
        header = GaugeHeaderOf(*module);
        // The elements form a chain: the header's list gives the background, the background's next
        // list the icon, and the icon's next list the needle. Each read depends on the address
        // found just before it, so the order is fixed.
        ModuleAddress list = 0, next = 0;
        module->ReadAddress(header + l().header_elements, &list);
        background = FirstElement(*module, list);
        module->ReadAddress(background + l().element_next, &next);
        icon = FirstElement(*module, next);
        module->ReadAddress(icon + l().element_next, &next);
        needle = FirstElement(*module, next);
        module->ReadAddress(icon + l().icon_value_callback, &icon_callback);
        module->ReadAddress(needle + l().needle_value_callback, &needle_callback);
        // The reads above are not checked one by one. A broken chain shows up here, before a test
        // could call a wrong address.
        ASSERT_TRUE(module->IsCode(icon_callback));
        ASSERT_TRUE(module->IsCode(needle_callback));
    }

    const RecordLayout& l() const { return module->layout(); }

    // Returns false with `error` filled when the call is stopped, which some tests expect. The
    // routine's address is read from the header on each call.
    bool Generate(uint32_t request, uint32_t* result, CallError* error) {
        ModuleAddress routine = 0;
        module->ReadAddress(header + l().header_generate, &routine);
        return module->CallRoutine(routine, &request, 1, result, error);
    }

    // Stores the input in the icon's variable and passes that variable's address to the callback,
    // as the callback takes a record and not a number. The probe answers value * 3 - 0.5, so 2.0
    // gives 5.5. A failed call is reported but does not end the test, and leaves 0 as the result.
    double Icon(double value) {
        EXPECT_TRUE(module->WriteDouble(icon + l().icon_var + l().var_value, value));
        double result = 0;
        CallError error;
        EXPECT_TRUE(module->CallValueCallback(icon_callback, icon + l().icon_var, &result, &error)) << error.message;
        return result;
    }

    std::unique_ptr<ModuleBackend> module;
    // Declared after the module, so it is destroyed before it: the handler was given a raw pointer
    // to the module.
    std::unique_ptr<RecordingHandler> handler;
    ModuleAddress header = 0, background = 0, icon = 0, needle = 0, icon_callback = 0, needle_callback = 0;
};

// The same gauge built natively, called directly.
struct NativeProbe {
    // When the library does not load, `icon` stays null, so tests must assert module.loaded()
    // before they use it.
    NativeProbe() : module(std::string(NATIVE_GAUGE_DIR) + "/" + kProbe) {
        if (!module.loaded()) return;
        module.imports()->entries[0].import_ptr = services.table();
        icon = reinterpret_cast<IconElement*>(module.background()->next[0]);
    }
    TestModule module;
    RecordingServices services;
    IconElement* icon = nullptr;
};

TEST_F(PeProbeTest, DoubleResultsMatchTheNativeBuildBitForBit) {
    NativeProbe native;
    ASSERT_TRUE(native.module.loaded()) << native.module.error();
    // Chosen for where two floating-point paths could part: both zeros, inexact fractions, 1e308
    // whose triple is beyond the double range, the smallest denormal, and a literal of 2^53 + 1
    // that no double can hold. Infinities and NaNs of both signs follow, where the sign bit counts
    // too.
    const double inputs[] = {0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 123456.789, 1e308, -1e308, 4.9e-324, 2.2e-308,
                             9007199254740993.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    // Three rounds: more calls than the x87 stack has registers.
    for (int round = 0; round < 3; ++round)
        for (double input : inputs) {
            native.icon->var.value = input;
            double expected = native.icon->value_callback(&native.icon->var);
            EXPECT_EQ(Bits(Icon(input)), Bits(expected)) << "input " << input << ", round " << round;
        }
}

TEST_F(PeProbeTest, LongRunsOfCallsKeepTheirStackAndFpuInOrder) {
    // More calls than the guest stack has room for frames, were any left behind.
    for (int i = 0; i < 40000; ++i) ASSERT_EQ(Icon(i), i * 3.0 - 0.5) << "call " << i;
}

TEST_F(PeProbeTest, ServicesRunCallbacksThatRunServicesWhileTheRoutineWaits) {
    // GaugeUpdate -> UpdateElements -> needle callback -> RefreshVar -> icon callback.
    double needle_result = 0, icon_result = 0;
    ModuleAddress refreshed = 0;
    // The lambda refers to the locals above, which live until the test ends. It starts further
    // guest calls while the outer routine is still waiting for its service to return.
    handler->on_call = [&](uint32_t slot, const ModuleAddress* args) {
        CallError error;
        if (slot == SERVICE_UPDATE_ELEMENTS) {
            // The needle's expected 100.25 is made of this 0.25 and the 100.0 that the nested
            // refresh stores.
            module->WriteDouble(needle + l().needle_var + l().var_value, 0.25);
            EXPECT_TRUE(module->CallValueCallback(needle_callback, needle + l().needle_var, &needle_result, &error))
                << error.message;
        } else if (slot == SERVICE_REFRESH_VAR) {
            refreshed = args[0];
            icon_result = Icon(2.0);
            // Stored before the service returns, because the waiting needle callback reads the
            // refreshed variable next.
            module->WriteDouble(args[0] + l().var_value, 100.0);
        }
    };
    ModuleAddress update = 0;
    module->ReadAddress(header + l().header_update, &update);
    uint32_t result = 0;
    CallError error;
    ASSERT_TRUE(module->CallRoutine(update, nullptr, 0, &result, &error)) << error.message;
    EXPECT_EQ(result, handler->result) << "the routine resumed and handed back its service's result";
    EXPECT_EQ(needle_result, 100.25);
    EXPECT_EQ(icon_result, 5.5);
    ASSERT_EQ(handler->calls.size(), 2u);
    // Calls are listed from the outermost inwards, although the inner one finishes first. Two
    // entries also mean that the icon callback asks for no service.
    EXPECT_EQ(handler->calls[0], (RecordedService{SERVICE_UPDATE_ELEMENTS, {background}}));
    EXPECT_EQ(handler->calls[1], (RecordedService{SERVICE_REFRESH_VAR, {refreshed}}));
    EXPECT_EQ(Icon(1.0), 2.5) << "the CPU is in order after the nested calls";
}

TEST_F(PeProbeTest, ServiceThatInstallsNewTablesWhileTheRoutineWaitsReturnsToIt) {
    // New tables add stubs while a stub's call is in progress (as the first
    // DirectSoundCreate does with its vtables); the call must still return.
    std::vector<std::unique_ptr<RecordingHandler>> others;
    // `others` keeps the new handlers alive, as the installed tables still refer to them after
    // this call. With one service call per update, three rounds add 24 tables.
    handler->on_call = [&](uint32_t, const ModuleAddress*) {
        for (int i = 0; i < 8; ++i) {
            others.push_back(std::make_unique<RecordingHandler>(module.get()));
            EXPECT_NE(module->InstallServices(others.back().get()), 0u);
        }
    };
    ModuleAddress update = 0;
    module->ReadAddress(header + l().header_update, &update);
    for (int round = 0; round < 3; ++round) {
        uint32_t result = 0;
        CallError error;
        ASSERT_TRUE(module->CallRoutine(update, nullptr, 0, &result, &error)) << error.message;
        EXPECT_EQ(result, handler->result);
    }
    EXPECT_EQ(Icon(1.0), 2.5);
}

TEST_F(PeProbeTest, KernelAndUserCallsAnswerAsTheyDoForTheNativeBuild) {
    NativeProbe native;
    ASSERT_TRUE(native.module.loaded()) << native.module.error();
    // Opened before the requests that look for a window and closed before the last one, so the
    // same request must answer first 1 and then 0.
    HWND window = PlatformCreateWindow("ProbeClass", "Probe Title");
    struct Case {
        const char* what;
        uint32_t request;
        uint32_t expected;
    };
    const Case cases[] = {
        // Kept whole, with the bitmap file's 14-byte header that a BITMAP resource drops.
        {"resource \"PROBE\" of type \"WAV\", through the module's handle", PROBE_RESOURCE_SIZE, 14 + 40 + 1024 + 8},
        {"another module's file name has no handle", PROBE_FOREIGN_HANDLE, 0},
        {"an open window is found", PROBE_FIND_WINDOW, 1},
        {"a missing window is not", PROBE_FIND_NO_WINDOW, 0},
        {"bitmap 4096 starts with its header size", PROBE_BITMAP_FIRST_WORD, 40},
    };
    for (const Case& c : cases) {
        // Matches none of the expected values, so a result that was never written cannot pass.
        uint32_t result = 0xDEAD;
        CallError error;
        ASSERT_TRUE(Generate(c.request, &result, &error)) << c.what << ": " << error.message;
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(native.module.header()->gauge_generate(c.request), c.expected) << c.what << " (native)";
    }
    PlatformDestroyWindow(window);
    std::vector<uint8_t> probe;
    ASSERT_TRUE(module->LoadResource("twolang", "wav", &probe)) << "names are found without regard to case";
    EXPECT_EQ(probe.size(), 14u + 40 + 1024 + 8) << "the US English one of two languages";
    // Starts at 1 because 0 is expected here; an unwritten result would fail.
    uint32_t result = 1;
    CallError error;
    ASSERT_TRUE(Generate(PROBE_FIND_WINDOW, &result, &error)) << error.message;
    EXPECT_EQ(result, 0u) << "a closed window is not found";
}

TEST(ResourceLanguage, TheNativeModuleFindsTheUsEnglishOfTwoLanguages) {
    std::string error;
    // Opened through ModuleBackend and not TestModule, so that the same LoadResource interface is
    // exercised on both backends.
    std::unique_ptr<ModuleBackend> native = OpenNativeModule(std::string(NATIVE_GAUGE_DIR) + "/" + kProbe, &error);
    ASSERT_TRUE(native) << error;
    std::vector<uint8_t> probe;
    ASSERT_TRUE(native->LoadResource("TWOLANG", "WAV", &probe));
    EXPECT_EQ(probe.size(), 14u + 40 + 1024 + 8) << "the US English one, as on the emulated backend";
}

TEST_F(PeProbeTest, WhatTheHostDoesNotProvideStopsTheCallWithItsName) {
    struct Case {
        const char* what;
        uint32_t request;
        const char* named;
    };
    const Case cases[] = {
        {"an import the host does not stand in for", PROBE_UNKNOWN_IMPORT, "GetTickCount"},
        {"a services slot the modules never use", PROBE_UNKNOWN_SLOT, "panel service slot 30"},
    };
    for (const Case& c : cases) {
        uint32_t result = 0;
        CallError error;
        EXPECT_FALSE(Generate(c.request, &result, &error)) << c.what;
        EXPECT_NE(error.message.find(c.named), std::string::npos) << c.what << ": " << error.message;
        EXPECT_NE(error.message.find(kProbe), std::string::npos) << "names the module: " << error.message;
        // The failed call was abandoned partway through guest code, so an ordinary call afterwards
        // shows that the stack and the FPU were put back.
        EXPECT_EQ(Icon(1.0), 2.5) << "the module still works after " << c.what;
    }
}

TEST_F(PeProbeTest, BadCallsAreErrorsNotCrashes) {
    ModuleAddress start = 0;
    // The linkage's second 32-bit word is the address of a real routine. It runs and returns
    // normally but leaves no double, which one case below needs.
    module->ReadAddress(module->linkage() + 4, &start);
    struct Case {
        const char* what;
        ModuleAddress address;
        bool for_double;
        const char* message;
    };
    // 0x100000000 is 2^32, the first address that does not fit in 32 bits, and has to be refused
    // rather than cut down to 0. The icon's address is mapped but holds data, so running it must
    // fault as an unmapped address does.
    const Case cases[] = {
        {"a routine at an unmapped address", 0x1000, false, "fault"},
        {"a routine beyond 32 bits", 0x100000000ull, false, "32-bit"},
        {"a routine that leaves no double, called as a value callback", start, true, "no floating-point value"},
        {"a value callback in the data", icon, true, "fault"},
    };
    for (const Case& c : cases) {
        CallError error;
        bool ok;
        // The two entry points check different things on return: only the value callback demands a
        // floating-point result.
        if (c.for_double) {
            double result;
            ok = module->CallValueCallback(c.address, icon + l().icon_var, &result, &error);
        } else {
            uint32_t result;
            ok = module->CallRoutine(c.address, nullptr, 0, &result, &error);
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.what << ": " << error.message;
        EXPECT_EQ(Icon(1.0), 2.5) << "the module still works after " << c.what;
    }
}

}  // namespace
