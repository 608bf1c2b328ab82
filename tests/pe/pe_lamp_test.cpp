// The warning lamps on the emulated CPU against the native build, through the
// host core: the sound device hears the same calls in the same order on both
// backends, on the good path and on every failure path the device's fault
// switches can produce (DirectSound refused, buffers lost, Restore failing,
// Lock split in two...), and nothing is left alive afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "host/cockpit/panel.h"
#include "platform/sound_device.h"
#include "tests/pe/pe_test_support.h"

namespace {

struct Lamp {
    const char* file;
    std::vector<std::pair<uint32_t, double>> lit, dark;
};

const Lamp kLamps[] = {
    {"TVK_lamp.press.gau", {{0x94, 1000}}, {{0x94, 16000}}},
    {"TVK_lamp.overspd.gau", {{0x3D, 200}, {329, 16000}}, {{0x3D, 100}, {329, 16000}}},
};

struct FaultCase {
    const char* name;
    uint32_t faults;
    bool lose_before_second_lighting;
    bool plays;  // the warning is heard at least once
};

const FaultCase kFaults[] = {
    {"no fault", SOUND_FAULT_NONE, false, true},
    {"buffer lost, restored on play", SOUND_FAULT_NONE, true, true},
    {"buffer lost on every play", SOUND_FAULT_LOSE_ON_PLAY, false, true},
    {"buffer lost, Restore failing", SOUND_FAULT_RESTORE, true, true},
    {"DirectSound refused", SOUND_FAULT_CREATE, false, false},
    {"every window refused", SOUND_FAULT_COOPERATIVE, false, false},
    {"buffer creation refused", SOUND_FAULT_CREATE_BUFFER, false, false},
    {"primary buffer refused", SOUND_FAULT_CREATE_PRIMARY, false, true},
    {"Lock failing", SOUND_FAULT_LOCK, false, false},
    {"Lock split in two regions", SOUND_FAULT_LOCK_SPLIT, true, true},
};

// What the device heard, without buffer ids and times (they count across runs).
struct Heard {
    uint32_t kind;
    int32_t volume;
    uint32_t position;
    bool operator==(const Heard& o) const { return kind == o.kind && volume == o.volume && position == o.position; }
};
std::ostream& operator<<(std::ostream& out, const Heard& h) {
    return out << "{event " << h.kind << ", volume " << h.volume << ", position " << h.position << "}";
}

struct LampRun {
    std::vector<Heard> heard;
    std::vector<SoundBufferInfo> buffers_before_kill;
    std::vector<uint8_t> samples;  // of the first secondary buffer, before kill
    int live_after = -1;
    std::string error;
};

void Apply(Panel& panel, const std::vector<std::pair<uint32_t, double>>& values) {
    for (const auto& v : values) panel.variables().Set(v.first, v.second);
}

// Lit, dark, lit again (the buffers optionally lost before), then closed.
LampRun Fly(const std::string& path, BackendChoice backend, const Lamp& lamp, const FaultCase& fault) {
    LampRun run;
    SoundDeviceReset();
    SoundDeviceSetFaults(fault.faults);
    {
        std::unique_ptr<Panel> panel = Panel::Open(SingleModuleLayout(path), backend, &run.error);
        if (!panel) return run;
        Gauge& gauge = *panel->gauges()[0];
        const std::vector<std::pair<uint32_t, double>>* steps[] = {&lamp.lit, &lamp.dark, &lamp.lit};
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && fault.lose_before_second_lighting) SoundDeviceLoseBuffers();
            Apply(*panel, *steps[i]);
            if (!gauge.Update()) {
                run.error = gauge.error();
                return run;
            }
            SoundDeviceRender(nullptr, 2205, 22050);  // a tenth of a second between updates
        }
        SoundBufferInfo info;
        for (size_t i = 0; SoundDeviceBufferInfo(i, &info); ++i) run.buffers_before_kill.push_back(info);
        for (const SoundBufferInfo& b : run.buffers_before_kill)
            if (!b.primary) {
                run.samples.resize(b.size);
                run.samples.resize(SoundDeviceBufferSamples(b.id, run.samples.data(), run.samples.size()));
                break;
            }
    }
    SoundEvent events[256];
    size_t count = SoundDeviceTakeEvents(events, 256);
    for (size_t i = 0; i < count; ++i) run.heard.push_back({events[i].kind, events[i].volume, events[i].position});
    run.live_after = SoundDeviceLiveObjects();
    SoundDeviceSetFaults(SOUND_FAULT_NONE);
    return run;
}

bool Has(const LampRun& run, uint32_t kind) {
    for (const Heard& h : run.heard)
        if (h.kind == kind) return true;
    return false;
}

TEST(PeLampTest, SoundDeviceHearsTheSameOnBothBackendsOnEveryPath) {
    for (const Lamp& lamp : kLamps) {
        std::string pe_path = PeModulePath(lamp.file);
        SKIP_IF_NO_PE_MODULE(pe_path, lamp.file);
        for (const FaultCase& fault : kFaults) {
            std::string what = std::string(lamp.file) + ", " + fault.name;
            LampRun native = Fly(std::string(NATIVE_GAUGE_DIR) + "/" + lamp.file, BackendChoice::kNative, lamp, fault);
            LampRun pe = Fly(pe_path, BackendChoice::kPe, lamp, fault);
            ASSERT_EQ(native.error, "") << what;
            ASSERT_EQ(pe.error, "") << what;
            EXPECT_EQ(pe.heard, native.heard) << what;
            EXPECT_EQ(pe.samples, native.samples) << what << ": the buffer holds the same samples";
            ASSERT_EQ(pe.buffers_before_kill.size(), native.buffers_before_kill.size()) << what;
            for (size_t i = 0; i < pe.buffers_before_kill.size(); ++i) {
                const SoundBufferInfo &p = pe.buffers_before_kill[i], &n = native.buffers_before_kill[i];
                EXPECT_EQ(p.size, n.size) << what;
                EXPECT_EQ(p.volume, n.volume) << what;
                EXPECT_EQ(p.playing, n.playing) << what;
                EXPECT_EQ(p.lost, n.lost) << what;
            }
            EXPECT_EQ(pe.live_after, 0) << what << ": GaugeKill released every sound object";
            EXPECT_EQ(native.live_after, 0) << what;

            // The paths themselves, so that agreeing on nothing cannot pass.
            EXPECT_EQ(Has(pe, SOUND_EVENT_PLAY_STARTED), fault.plays) << what;
            bool lost = fault.lose_before_second_lighting || fault.faults == SOUND_FAULT_LOSE_ON_PLAY;
            EXPECT_EQ(Has(pe, SOUND_EVENT_BUFFER_LOST), lost) << what;
            EXPECT_EQ(Has(pe, SOUND_EVENT_BUFFER_RESTORED), lost && fault.faults != SOUND_FAULT_RESTORE) << what;
        }
    }
}

}  // namespace
