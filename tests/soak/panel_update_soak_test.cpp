// A long flight of odd inputs: a million panel updates of each module, fed
// readings mixed with NaN, infinities, denormals and huge values, driven the
// way the host does (GaugeUpdate, then each element's value callback with its
// own variable just written). Every result stays within its element's range,
// the same inputs give the same results at the end as at the start, and
// nothing is left allocated.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/dial/dial_fixture.h"
#include "tests/lamp/lamp_fixture.h"
#include "tests/soak/odd_values.h"
#include "tests/soak/process_usage.h"
#include "tests/soak/range_faults.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDenormal = std::numeric_limits<double>::denorm_min();
constexpr long kUpdates = 1000000;

uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool IsIconState(double state) { return Bits(state) == Bits(0.0) || state == 1.0; }

// --- The dial ---------------------------------------------------------------

// What the host feeds the dial on one update. The host writes the pointer
// disc's angle, always within [0, 360), before the card reads it.
struct DialInput {
    double flag;
    double mach;
    double disc_angle;
    double index_knots;
    double knots;
};

struct DialResult {
    double flag;
    double card;
    double index;
    double disc;
};

class DialSoak : public DialTest {
protected:
    DialResult Update(const DialInput& in) {
        module.header()->gauge_update();
        services.calls.clear();
        DialResult out;
        out.flag = Call(&off_flag->var, off_flag->value_callback, in.flag);
        pointer_disc->current_angle = in.disc_angle;
        out.card = Call(&mach_card->var, mach_card->value_callback, in.mach);
        out.index = Call(&index_pointer->var, index_pointer->value_callback, in.index_knots);
        out.disc = Call(&pointer_disc->var, pointer_disc->value_callback, in.knots);
        return out;
    }

    std::vector<uint64_t> Probe() {
        const DialInput probes[] = {
            {-1, 0, 0, -3, 0},
            {0.5, 20479.6875, 90, 425.25, 850},
            {kInf, 65535, 359.5, 851, kInf},
            {kNaN, kNaN, 200, kNaN, -kInf},
            {kDenormal, -20479.6875, 300, kDenormal, 12000},
        };
        std::vector<uint64_t> bits;
        for (const DialInput& in : probes) {
            const DialResult out = Update(in);
            for (double r : {out.flag, out.card, out.index, out.disc}) bits.push_back(Bits(r));
        }
        return bits;
    }

private:
    static double Call(ModuleVar* var, ValueCallback callback, double value) {
        var->value = value;
        return callback(var);
    }
};

TEST_F(DialSoak, AMillionOddUpdatesStayInRangeWithoutDriftOrLeak) {
    module.header()->gauge_install(0);
    module.header()->gauge_initialize();
    const std::vector<uint64_t> before = Probe();
    const size_t heap_before = HeapBytesInUse();

    OddValues odd(0x5eed0001);
    RangeFaults flag, card, index, disc;
    for (long u = 0; u < kUpdates; ++u) {
        const DialInput in = {odd.Next(-10, 10), odd.Next(-5000, 50000), odd.Uniform(0, 360), odd.Next(-50, 900),
                              odd.Next(-50, 900)};
        const DialResult out = Update(in);
        flag.Check(IsIconState(out.flag), "OFF flag state", u, in.flag, out.flag);
        index.Check(out.index >= 0 && out.index <= 850, "index pointer knots", u, in.index_knots, out.index);
        disc.Check(out.disc >= 0 && out.disc <= 850, "pointer disc knots", u, in.knots, out.disc);
        if (std::isnan(in.mach)) {
            // A Mach number that is not a number passes through.
            card.Check(std::isnan(out.card), "Mach card angle (NaN Mach)", u, in.mach, out.card);
        } else if (in.mach < 0) {
            // No lower Mach limit: the card turns the other way, corrected
            // once, so its angle is never negative but may pass 360.
            card.Check(out.card >= 0, "Mach card angle (negative Mach)", u, in.mach, out.card);
        } else {
            card.Check(out.card >= 0 && out.card <= 360, "Mach card angle", u, in.mach, out.card);
        }
    }
    for (const RangeFaults* faults : {&flag, &card, &index, &disc})
        EXPECT_EQ(faults->count, 0) << faults->first;

    EXPECT_EQ(HeapBytesInUse(), heap_before) << "bytes left allocated by " << kUpdates << " updates";
    EXPECT_EQ(Probe(), before) << "the same inputs give other results after the soak";
    module.header()->gauge_kill();
}

// --- The lamps --------------------------------------------------------------

using LampSoak = LampTest;

// Results and sound calls of a fixed sequence from dark, to compare the
// lamp's behaviour before and after the soak.
struct ProbeRecord {
    std::vector<double> results;
    std::vector<std::vector<SoundCall>> sounds;
    bool operator==(const ProbeRecord& other) const {
        return results == other.results && sounds == other.sounds;
    }
};

ProbeRecord ProbeLamp(LoadedLamp& lamp) {
    const LampCase& c = lamp.lamp;
    TakeSoundEvents();
    ProbeRecord record;
    for (const LampInput& in : {c.dark, c.lit, c.lit, c.dark, c.lit, c.dark}) {
        record.results.push_back(lamp.Update(in));
        record.sounds.push_back(TakeSoundCalls());
    }
    return record;
}

int32_t SlotVolume() {
    SoundBufferInfo info;
    for (size_t i = 0; SoundDeviceBufferInfo(i, &info); ++i)
        if (!info.primary) return info.volume;
    return 1;  // no slot buffer: never a volume the player sets
}

TEST_P(LampSoak, AMillionOddUpdatesStayInRangeWithoutDriftOrLeak) {
    Start();
    const bool pressure_lamp = GetParam() == &kPressLamp;
    const ProbeRecord before = ProbeLamp(lamp());
    ASSERT_EQ(before.results, (std::vector<double>{0, 1, 1, 0, 1, 0}));
    const int live_objects = SoundDeviceLiveObjects();
    lamp().services.calls.clear();  // the probe's calls, freed in the loop
    const size_t heap_before = HeapBytesInUse();

    OddValues odd(0x5eed0002);
    RangeFaults state, volume;
    for (long u = 0; u < kUpdates; ++u) {
        // The pressure lamp's threshold sits near 5958 host units; the flap
        // lamp's at 150 knots with the flap input at 9000.
        const LampInput in = pressure_lamp ? LampInput{odd.Next(0, 12000), 0.0}
                                           : LampInput{odd.Next(100, 200), odd.Next(8000, 10000)};
        lamp().header()->gauge_update();
        lamp().services.calls.clear();
        const double result = lamp().Update(in);
        state.Check(IsIconState(result), "icon state", u, in.icon_value, result);
        // Lit: the warning was set to full volume when it lit; dark: muted.
        volume.Check(SlotVolume() == (result == 1.0 ? 0 : -10000), "warning volume", u, in.icon_value, result);
    }
    EXPECT_EQ(state.count, 0) << state.first;
    EXPECT_EQ(volume.count, 0) << volume.first << " (the slot's volume does not match)";

    EXPECT_EQ(SoundDeviceLiveObjects(), live_objects) << "updates created or released sound objects";
    lamp().services.calls.clear();  // the last update's calls, as before the loop
    EXPECT_EQ(HeapBytesInUse(), heap_before) << "bytes left allocated by " << kUpdates << " updates";
    EXPECT_TRUE(ProbeLamp(lamp()) == before) << "the same inputs give other results or sounds after the soak";
}

INSTANTIATE_FOR_BOTH_LAMPS(LampSoak);

}  // namespace
