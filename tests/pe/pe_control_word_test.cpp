// The win32 modules' value callbacks on the emulated CPU give the native
// build's results bit for bit whatever x87 control word the host leaves them:
// every precision (24, 53, 64 bits) with every rounding mode, over the soak's
// mix of readings and odd values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/native/native_backend.h"
#include "host/pe/pe_backend.h"
#include "panel/gauge_records.h"
#include "tests/pe/pe_test_support.h"
#include "tests/soak/odd_values.h"

namespace {

// The result's bits; every NaN alike. When two NaNs meet in one operation
// the x87 keeps the one with the larger payload and SSE2 the first operand,
// which no control word changes; either way the host reads "not a number".
uint64_t Bits(double value) {
    if (std::isnan(value)) return 0x7FF8000000000000ull;
    uint64_t bits;
    memcpy(&bits, &value, 8);
    return bits;
}

// One loaded module with its services installed: RefreshVar hands the
// refreshed variable `refreshed_value`, as the host's would.
struct Callbacks {
    explicit Callbacks(std::unique_ptr<ModuleBackend> loaded) : module(std::move(loaded)), handler(module.get()) {
        const RecordLayout& l = module->layout();
        module->WriteAddress(module->import_table() + l.import_ptr, module->InstallServices(&handler));
        handler.on_call = [this](uint32_t slot, const ModuleAddress* args) {
            if (slot == SERVICE_REFRESH_VAR) module->WriteDouble(args[0] + module->layout().var_value, refreshed_value);
        };
        for (ModuleAddress element : ElementChain(*module)) {
            uint32_t type = 0;
            module->ReadU32(element + l.element_type, &type);
            if (type != ELEMENT_NEEDLE && type != ELEMENT_ICON) continue;
            const bool needle = type == ELEMENT_NEEDLE;
            ModuleAddress callback = 0;
            module->ReadAddress(element + (needle ? l.needle_value_callback : l.icon_value_callback), &callback);
            if (callback != 0) callers.push_back({element, element + (needle ? l.needle_var : l.icon_var), callback});
            if (needle) last_needle = element;
        }
    }

    struct Caller {
        ModuleAddress element, var, callback;
    };

    // The callback's result for `value`, with `angle` in the topmost
    // needle's current_angle (the dial's Mach card reads the pointer disc's).
    double Call(const Caller& c, double value, double angle, std::string* error) {
        const RecordLayout& l = module->layout();
        if (last_needle) module->WriteDouble(last_needle + l.needle_current_angle, angle);
        module->WriteDouble(c.var + l.var_value, value);
        double result = 0;
        CallError call_error;
        if (!module->CallValueCallback(c.callback, c.var, &result, &call_error)) *error = call_error.message;
        return result;
    }

    std::unique_ptr<ModuleBackend> module;
    RecordingHandler handler;
    std::vector<Caller> callers;
    ModuleAddress last_needle = 0;
    double refreshed_value = 0;
};

struct ModuleCase {
    const char* file;
    double low, high;  // the working range of the callbacks' variable
};

// Test output names the module file, not the case's bytes.
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.file; }

const ModuleCase kModules[] = {
    {"TVK_speed.dial.gau", -100.0, 70000.0},
    // Around the pressure of 20 (5957.818... host units), where a result
    // rounded to 24 bits lands on the threshold.
    {"TVK_lamp.press.gau", 5957.817, 5957.819},
    {"TVK_lamp.overspd.gau", 0.0, 300.0},
};

constexpr uint16_t kPrecisions[] = {0x0000, 0x0200, 0x0300};  // 24, 53, 64 bits
constexpr uint16_t kRoundings[] = {0x0000, 0x0400, 0x0800, 0x0C00};  // nearest, down, up, toward zero
constexpr uint16_t kMaskedExceptions = 0x007F;
constexpr int kInputs = 4000;

class PeControlWordTest : public testing::TestWithParam<ModuleCase> {};

TEST_P(PeControlWordTest, EveryControlWordGivesTheNativeResults) {
    const ModuleCase& c = GetParam();
    std::string pe_path = PeModulePath(c.file);
    SKIP_IF_NO_PE_MODULE(pe_path, c.file);
    std::string error;
    std::unique_ptr<ModuleBackend> native_module = OpenNativeModule(std::string(NATIVE_GAUGE_DIR) + "/" + c.file, &error);
    ASSERT_TRUE(native_module) << error;
    Callbacks native(std::move(native_module));
    for (uint16_t precision : kPrecisions)
        for (uint16_t rounding : kRoundings) {
            const uint16_t control = kMaskedExceptions | precision | rounding;
            PeRunOptions options;
            options.limits.fpu_control = control;
            std::unique_ptr<ModuleBackend> pe_module = OpenPeModuleWith(pe_path, options, &error);
            ASSERT_TRUE(pe_module) << error;
            Callbacks pe(std::move(pe_module));
            ASSERT_EQ(pe.callers.size(), native.callers.size());
            ASSERT_FALSE(pe.callers.empty());
            OddValues inputs(control);
            for (int n = 0; n < kInputs; ++n) {
                const double value = inputs.Next(c.low, c.high);
                const double angle = inputs.Next(0.0, 360.0);
                native.refreshed_value = pe.refreshed_value = inputs.Next(0.0, 16384.0);
                for (size_t i = 0; i < native.callers.size(); ++i) {
                    std::string native_error, pe_error;
                    const double expected = native.Call(native.callers[i], value, angle, &native_error);
                    const double actual = pe.Call(pe.callers[i], value, angle, &pe_error);
                    ASSERT_EQ(native_error, "");
                    ASSERT_EQ(pe_error, "");
                    ASSERT_EQ(Bits(actual), Bits(expected))
                        << c.file << " callback " << i << ", control word 0x" << std::hex << control << std::dec
                        << ", value " << value << ", angle " << angle << ": " << actual << " instead of " << expected;
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Modules, PeControlWordTest, testing::ValuesIn(kModules),
                         [](const testing::TestParamInfo<ModuleCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

}  // namespace
