// The airspeed dial's value callbacks on the emulated CPU against the native
// build: the same result, bit for bit, for every input the host can give,
// including the values at the scale's ends, infinities and NaNs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/native/native_backend.h"
#include "host/pe/pe_backend.h"
#include "panel/gauge_records.h"
#include "tests/pe/pe_test_support.h"

namespace {

constexpr char kDial[] = "TVK_speed.dial.gau";
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Comparing bits is stricter than ==: 0.0 and -0.0 differ, and a NaN equals another only if sign
// and payload agree.
uint64_t Bits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, 8);
    return bits;
}

// One loaded dial: its elements with a callback, and the pointer disc whose
// current_angle the Mach card reads.
struct Dial {
    // Callers are kept in chain order, so the same index means the same element in the native and
    // the emulated dial.
    explicit Dial(std::unique_ptr<ModuleBackend> loaded) : module(std::move(loaded)) {
        const RecordLayout& l = module->layout();
        for (ModuleAddress element : ElementChain(*module)) {
            uint32_t type = 0;
            module->ReadU32(element + l.element_type, &type);
            if (type == ELEMENT_NEEDLE || type == ELEMENT_ICON) callers.push_back({element, type});
        }
        // The disc is drawn last, over everything else.
        if (!callers.empty()) pointer_disc = callers.back().element;
    }

    // The address belongs to the module it was read from, so a Caller is good only with its own
    // Dial.
    struct Caller {
        ModuleAddress element;
        uint32_t type;
    };

    // Sets the disc angle and the variable, then runs the callback. On failure it returns 0 and
    // fills `error`; on success `error` is left as it was, so the caller passes in an empty
    // string.
    double Call(const Caller& c, double value, double disc_angle, std::string* error) {
        const RecordLayout& l = module->layout();
        ModuleAddress var = c.element + (c.type == ELEMENT_NEEDLE ? l.needle_var : l.icon_var);
        ModuleAddress callback = 0;
        module->ReadAddress(c.element + (c.type == ELEMENT_NEEDLE ? l.needle_value_callback : l.icon_value_callback),
                            &callback);
        // Written before every call, so an angle from an earlier input can't linger. The needle
        // offset is used whatever element is being called, so the last caller in the chain has to
        // be a needle.
        module->WriteDouble(pointer_disc + l.needle_current_angle, disc_angle);
        module->WriteDouble(var + l.var_value, value);
        double result = 0;
        CallError call_error;
        if (!module->CallValueCallback(callback, var, &result, &call_error)) *error = call_error.message;
        return result;
    }

    std::unique_ptr<ModuleBackend> module;
    std::vector<Caller> callers;
    ModuleAddress pointer_disc = 0;
};

TEST(PeDialTest, EveryCallbackGivesTheNativeResultBitForBit) {
    std::string pe_path = PeModulePath(kDial);
    SKIP_IF_NO_PE_MODULE(pe_path, kDial);
    std::string error;
    std::unique_ptr<ModuleBackend> native_module = OpenNativeModule(std::string(NATIVE_GAUGE_DIR) + "/" + kDial, &error);
    ASSERT_TRUE(native_module) << error;
    std::unique_ptr<ModuleBackend> pe_module = OpenPeModule(pe_path, &error);
    ASSERT_TRUE(pe_module) << error;
    Dial native(std::move(native_module)), pe(std::move(pe_module));
    // Also guards the calls below: with no callers, pointer_disc would still be 0 and Call would
    // write relative to it.
    ASSERT_EQ(native.callers.size(), 4u) << "OFF flag, Mach card, index pointer, pointer disc";
    ASSERT_EQ(pe.callers.size(), native.callers.size());

    // 850.0 is tried with a value just below it and with the very next double above it, so a
    // comparison that is off by one bit at that edge shows up. -kNaN differs from kNaN in its sign
    // bit.
    const double values[] = {-3.0, -0.0, 0.0, std::numeric_limits<double>::denorm_min(), 0.5, 0.95, 1.0, 99.999,
                             150.0, 425.25, 849.9999999, 850.0, std::nextafter(850.0, kInf), 12000.0, 20479.6875,
                             32767.0, 65535.0, 1e308, kInf, -kInf, kNaN, -kNaN};
    const double disc_angles[] = {0.0, 30.0, 90.0, 270.0, 300.0, 359.99, 360.0, -45.0, kNaN};
    // Four callbacks, nine angles and 22 values make 792 comparisons. Both modules get the same
    // calls in the same order, so anything a callback keeps between calls has the same history in
    // both.
    for (size_t i = 0; i < native.callers.size(); ++i)
        for (double angle : disc_angles)
            for (double value : values) {
                std::string native_error, pe_error;
                double expected = native.Call(native.callers[i], value, angle, &native_error);
                double actual = pe.Call(pe.callers[i], value, angle, &pe_error);
                ASSERT_EQ(native_error, "");
                ASSERT_EQ(pe_error, "");
                // A mismatch is reported and the loop goes on, so one run lists every input that
                // differs; a failed call stops the test.
                EXPECT_EQ(Bits(actual), Bits(expected))
                    << "element " << i << ", value " << value << ", disc angle " << angle << ": " << actual
                    << " instead of " << expected;
            }
}

}  // namespace
