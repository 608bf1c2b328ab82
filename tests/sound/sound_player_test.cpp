// The warning sound player, driven as the lamps drive it, against the
// software sound device with its fault switches. The player reaches its WAV
// resources through ModuleFileName, which names the loaded fixture module.
#include <gtest/gtest.h>

#include <string.h>

#include "platform/platform_host.h"
#include "platform/sound_device.h"
#include "sound/sound_player.h"
#include "tests/sound/wave_image.h"
#include "tests/support/test_module.h"

// The player looks its module up by this name, so it has to equal the file name of the fixture
// module; under another name no WAV resource is found and the slot stays empty.
const char ModuleFileName[] = "TVK_test.sound.gau";

namespace {

constexpr uint32_t kRate = 11025;  // the sound's own rate: one output frame per sample

SoundDeviceCounters Counters() {
    SoundDeviceCounters counters;
    SoundDeviceGetCounters(&counters);
    return counters;
}

// Walks the device's buffers by index until it reports no more; a caller that wants the slot's
// buffer checks info.primary.
std::vector<SoundBufferInfo> LiveBuffers() {
    std::vector<SoundBufferInfo> buffers;
    SoundBufferInfo info;
    for (size_t i = 0; SoundDeviceBufferInfo(i, &info); ++i) buffers.push_back(info);
    return buffers;
}

// Asks for 16 bytes more than the sound has, so that a buffer made too large shows up as a longer
// vector instead of being cut to the expected size.
std::vector<uint8_t> SamplesOf(uint32_t buffer_id) {
    std::vector<uint8_t> samples(kStopDataBytes + 16);
    samples.resize(SoundDeviceBufferSamples(buffer_id, samples.data(), samples.size()));
    return samples;
}

std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out(frames);
    SoundDeviceRender(out.data(), frames, kRate);
    return out;
}

std::vector<SoundEventKind> TakeEventKinds() {
    SoundEvent events[64];
    std::vector<SoundEventKind> kinds;
    size_t count = SoundDeviceTakeEvents(events, 64);
    for (size_t i = 0; i < count; ++i) kinds.push_back(events[i].kind);
    return kinds;
}

// The player keeps its state between calls in the process, so TearDown closes it before the device
// is reset and the window destroyed. The module member is constructed with the fixture object,
// before SetUp, and lives until after TearDown.
class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        SoundDeviceReset();
        window = PlatformCreateWindow("FS98MAIN", "Flight Simulator");
    }

    // Every test leaves the player closed and nothing alive on the device.
    void TearDown() override {
        EXPECT_EQ(SoundShutdown(), 1);
        EXPECT_EQ(SoundDeviceLiveObjects(), 0);
        SoundDeviceReset();
        PlatformDestroyWindow(window);
    }

    // The one slot buffer; fails the test when there is none.
    SoundBufferInfo SlotBuffer() {
        for (const SoundBufferInfo& info : LiveBuffers())
            if (!info.primary) return info;
        ADD_FAILURE() << "no slot buffer";
        return {};
    }

    // Points straight into the loaded module's resource memory: nothing is copied or to be freed,
    // and the pointer is good while the module stays loaded. A test compares addresses with it.
    const uint8_t* ResourceImage() {
        HRSRC resource = FindResourceA(module.handle(), "STOP", "WAV");
        return static_cast<const uint8_t*>(LockResource(LoadResource(module.handle(), resource)));
    }

    std::vector<uint8_t> ResourceSamples() {
        const uint8_t* samples = ResourceImage() + kStopDataOffset;
        return std::vector<uint8_t>(samples, samples + kStopDataBytes);
    }

    // What the device plays for `count` samples from `first`, at full volume.
    std::vector<int16_t> Expected(size_t first, size_t count) {
        std::vector<int16_t> out;
        const uint8_t* samples = ResourceImage() + kStopDataOffset;
        // Centres the unsigned sample on 128 and scales it to 16 bits: 0 gives -32768, 128 gives 0
        // and 255 gives 32512, so no value overflows.
        for (size_t i = first; i < first + count; ++i)
            out.push_back(static_cast<int16_t>((samples[i] - 128) * 256));
        return out;
    }

    TestModule module{SOUND_FIXTURE_PATH};
    HWND window = nullptr;
};

TEST_F(SoundPlayerTest, InitBuildsAStaticBufferFromTheModulesOwnSound) {
    EXPECT_EQ(SoundInit(window), 1);
    const SoundDeviceCounters c = Counters();
    EXPECT_EQ(c.devices_created, 1u);
    EXPECT_EQ(c.cooperative_calls, 1u);
    EXPECT_EQ(c.last_window, window);
    EXPECT_EQ(c.last_level, DSSCL_NORMAL);

    const DSBUFFERDESC& slot = c.last_secondary_description;
    EXPECT_EQ(slot.dwSize, 20u);
    EXPECT_EQ(slot.dwFlags, 0xE2u);
    EXPECT_EQ(slot.dwBufferBytes, kStopDataBytes);
    EXPECT_EQ(slot.dwReserved, 0u);
    // Compares the address, not the contents: a copy of the format record would fail.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(slot.lpwfxFormat), ResourceImage() + kStopFormatOffset)
        << "the description points at the resource's format record";

    const DSBUFFERDESC& primary = c.last_primary_description;
    EXPECT_EQ(primary.dwSize, 20u);
    EXPECT_EQ(primary.dwFlags, DSBCAPS_PRIMARYBUFFER);
    EXPECT_EQ(primary.dwBufferBytes, 0u);
    EXPECT_EQ(primary.dwReserved, 0u);
    EXPECT_EQ(primary.lpwfxFormat, nullptr);
    EXPECT_EQ(c.primary_plays, 1u);
    EXPECT_EQ(c.last_primary_play_flags, DSBPLAY_LOOPING);

    // The primary buffer is released at once; the device and the slot stay.
    EXPECT_EQ(SoundDeviceLiveObjects(), 2);
    const SoundBufferInfo info = SlotBuffer();
    EXPECT_EQ(info.samples_per_second, 11025u);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bits_per_sample, 8);
    EXPECT_EQ(info.size, kStopDataBytes);
    EXPECT_EQ(info.volume, 0);
    EXPECT_EQ(info.playing, 0);
    EXPECT_EQ(SamplesOf(info.id), ResourceSamples());
}

TEST_F(SoundPlayerTest, PlayStartsTheSoundFromItsFirstSampleAndPlaysItOnce) {
    SoundInit(window);
    // Drops the events of SoundInit, so that the list at the end starts with the first play.
    TakeEventKinds();
    EXPECT_EQ(SoundPlay(0), 1);
    EXPECT_EQ(Render(5000), Expected(0, 5000));
    EXPECT_EQ(SlotBuffer().position, 5000u);

    // SoundPlay rewinds before it plays; without that a second call would go on from sample 5000.
    EXPECT_EQ(SoundPlay(0), 1) << "played again while it still plays";
    EXPECT_EQ(SlotBuffer().position, 0u);
    EXPECT_EQ(Render(kStopDataBytes), Expected(0, kStopDataBytes)) << "starts again from its first sample";
    EXPECT_EQ(SlotBuffer().playing, 0) << "and stops at its end";
    EXPECT_EQ(Render(100), std::vector<int16_t>(100, 0));
    // The interrupted first play leaves no end event: two starts, one end.
    EXPECT_EQ(TakeEventKinds(),
              (std::vector<SoundEventKind>{SOUND_EVENT_PLAY_STARTED, SOUND_EVENT_PLAY_STARTED, SOUND_EVENT_PLAY_ENDED}));
}

TEST_F(SoundPlayerTest, SilencedSoundGoesOnSilentlyUntilTheVolumeIsSetAgain) {
    SoundInit(window);
    SoundPlay(0);
    Render(1000);
    // 0 here is DS_OK from the buffer. Muting leaves it playing, so its position goes on while the
    // output is zero.
    EXPECT_EQ(SoundSetVolume(0, -10000), 0);
    EXPECT_EQ(SlotBuffer().playing, 1);
    EXPECT_EQ(Render(kStopDataBytes - 1000), std::vector<int16_t>(kStopDataBytes - 1000, 0));
    EXPECT_EQ(SlotBuffer().playing, 0) << "it went on to its end";

    EXPECT_EQ(SoundPlay(0), 1);
    EXPECT_EQ(Render(100), std::vector<int16_t>(100, 0)) << "the volume stays in force";
    EXPECT_EQ(SoundSetVolume(0, 0), 0);
    EXPECT_EQ(SoundPlay(0), 1);
    EXPECT_EQ(Render(100), Expected(0, 100));
}

TEST_F(SoundPlayerTest, SetVolumeHandsBackTheBuffersResult) {
    SoundInit(window);
    // The rows build on one another: the two refused volumes expect -10000 because the row before
    // them set it, and a refusal leaves the volume in force.
    const struct {
        int volume;
        int result;
        int32_t in_force;
    } cases[] = {
        {0, DS_OK, 0},
        {-2500, DS_OK, -2500},
        {-10000, DS_OK, -10000},
        {1, DSERR_INVALIDPARAM, -10000},
        {-10001, DSERR_INVALIDPARAM, -10000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundSetVolume(0, c.volume), c.result) << c.volume;
        EXPECT_EQ(SlotBuffer().volume, c.in_force) << c.volume;
    }
}

TEST_F(SoundPlayerTest, ClosedPlayerDoesNothingAndTouchesNoBuffer) {
    // Ways to end up with no open player. A refused window costs a device that was created and
    // then released, hence 1 created and 0 alive; a failed creation counts none.
    const struct {
        const char* what;
        uint32_t faults;
        bool init;
        bool null_window;
        bool shutdown_after_init;
        uint32_t devices_created;
    } cases[] = {
        {"before SoundInit", SOUND_FAULT_NONE, false, false, false, 0},
        {"after SoundShutdown", SOUND_FAULT_NONE, true, false, true, 1},
        {"DirectSound cannot be created", SOUND_FAULT_CREATE, true, false, false, 0},
        {"the window is refused", SOUND_FAULT_COOPERATIVE, true, false, false, 1},
        {"no host window, and the null window is refused", SOUND_FAULT_NULL_WINDOW, true, true, false, 1},
    };
    for (const auto& c : cases) {
        SoundDeviceReset();
        SoundDeviceSetFaults(c.faults);
        if (c.init) {
            // SoundInit returns 1 even when it could not open the device, so the return value does
            // not tell a caller whether sound is available.
            EXPECT_EQ(SoundInit(c.null_window ? nullptr : window), 1) << c.what;
        }
        if (c.shutdown_after_init) {
            EXPECT_EQ(SoundShutdown(), 1) << c.what;
        }
        EXPECT_EQ(SoundDeviceLiveObjects(), 0) << c.what << ": the player holds nothing";
        // Taken after the setup, since opening and closing may have called buffers themselves; the
        // calls below must add none.
        const uint32_t buffer_calls = Counters().buffer_calls;

        EXPECT_EQ(SoundPlay(0), 0) << c.what;
        // With no slot the result is 0, the same as DS_OK, so the unchanged call count is what
        // shows that no buffer was reached.
        EXPECT_EQ(SoundSetVolume(0, 0), 0) << c.what;
        EXPECT_EQ(SoundShutdown(), 1) << c.what;
        EXPECT_EQ(SoundShutdown(), 1) << c.what;
        const SoundDeviceCounters after = Counters();
        EXPECT_EQ(after.buffer_calls, buffer_calls) << c.what;
        EXPECT_EQ(after.devices_created, c.devices_created) << c.what;
        // The row that opened normally did describe its buffers; the others did not get as far as
        // that step.
        if (!c.shutdown_after_init) {
            EXPECT_EQ(after.descriptions, 0u) << c.what;
        }
    }
}

TEST_F(SoundPlayerTest, AcceptedNullWindowGivesAWorkingPlayer) {
    EXPECT_EQ(SoundInit(nullptr), 1);
    EXPECT_EQ(Counters().last_window, nullptr) << "passed on unchanged";
    EXPECT_EQ(SoundPlay(0), 1);
}

TEST_F(SoundPlayerTest, SecondInitKeepsDeviceBufferAndWindowAndRepeatsThePrimaryStep) {
    SoundInit(window);
    const uint32_t slot_id = SlotBuffer().id;
    HWND other = PlatformCreateWindow("CFS MAIN", "Combat Flight Simulator");
    // The device is already open, so this window is ignored and can be destroyed at once while the
    // player keeps the first one.
    EXPECT_EQ(SoundInit(other), 1);
    PlatformDestroyWindow(other);
    const SoundDeviceCounters c = Counters();
    EXPECT_EQ(c.devices_created, 1u);
    EXPECT_EQ(c.cooperative_calls, 1u);
    EXPECT_EQ(c.last_window, window);
    // The primary step has run twice by now, so this count covers the slot's buffer alone, and 1
    // means that it was kept.
    EXPECT_EQ(c.buffers_created, 1u);
    EXPECT_EQ(c.primary_plays, 2u);
    EXPECT_EQ(SlotBuffer().id, slot_id);
    EXPECT_EQ(SoundDeviceLiveObjects(), 2);
    EXPECT_EQ(SoundPlay(0), 1);
}

TEST_F(SoundPlayerTest, SlotThatFailedToLoadStaysEmptyUntilTheNextInit) {
    const struct {
        const char* what;
        uint32_t fault;
        uint32_t buffers_created;  // a buffer that cannot be filled is released again
    } cases[] = {
        {"the buffer cannot be created", SOUND_FAULT_CREATE_BUFFER, 0},
        {"the buffer cannot be locked", SOUND_FAULT_LOCK, 1},
    };
    for (const auto& c : cases) {
        SoundDeviceReset();
        SoundDeviceSetFaults(c.fault);
        EXPECT_EQ(SoundInit(window), 1) << c.what;
        EXPECT_EQ(Counters().buffers_created, c.buffers_created) << c.what;
        EXPECT_EQ(SoundDeviceLiveObjects(), 1) << c.what << ": the device only";
        EXPECT_EQ(Counters().primary_plays, 1u) << c.what;
        EXPECT_EQ(SoundPlay(0), 0) << c.what;
        EXPECT_EQ(SoundSetVolume(0, 0), 0) << c.what;

        SoundDeviceSetFaults(SOUND_FAULT_NONE);
        EXPECT_EQ(SoundInit(window), 1) << c.what;
        EXPECT_EQ(Counters().devices_created, 1u) << c.what;
        EXPECT_EQ(SoundDeviceLiveObjects(), 2) << c.what;
        EXPECT_EQ(SamplesOf(SlotBuffer().id), ResourceSamples()) << c.what;
        EXPECT_EQ(SoundPlay(0), 1) << c.what;
        // Closed inside the loop, so that the next row's device reset does not meet a player still
        // holding the old device.
        EXPECT_EQ(SoundShutdown(), 1);
        EXPECT_EQ(SoundDeviceLiveObjects(), 0) << c.what;
    }
}

TEST_F(SoundPlayerTest, LockInTwoRegionsFillsBoth) {
    // Makes the device hand out the buffer in two pieces, so the copy has to carry on into the
    // second piece and Unlock has to get both back unchanged.
    SoundDeviceSetFaults(SOUND_FAULT_LOCK_SPLIT);
    SoundInit(window);
    const SoundDeviceCounters c = Counters();
    ASSERT_NE(c.last_lock.second_bytes, 0u);
    EXPECT_EQ(c.last_lock.first_bytes + c.last_lock.second_bytes, kStopDataBytes);
    EXPECT_EQ(c.unlock_calls, 1u);
    EXPECT_EQ(c.last_unlock.first, c.last_lock.first);
    EXPECT_EQ(c.last_unlock.first_bytes, c.last_lock.first_bytes);
    EXPECT_EQ(c.last_unlock.second, c.last_lock.second);
    EXPECT_EQ(c.last_unlock.second_bytes, c.last_lock.second_bytes);
    EXPECT_EQ(SamplesOf(SlotBuffer().id), ResourceSamples());
}

TEST_F(SoundPlayerTest, LostBufferIsRestoredRefilledAndPlayed) {
    // SoundPlay restores a lost buffer itself, then ReloadWavBuffer restores again, locks and
    // refills it, and the sound is played. So success costs 2 restores and 1 lock; withheld memory
    // stops at the first restore with no lock; a failed lock stops after 2 restores and 1 attempt.
    const struct {
        const char* what;
        bool lose_before_play;   // else the device loses it when Play is called
        uint32_t faults_at_play;
        int played;
        uint32_t restores;       // SoundPlay's own Restore, then ReloadWavBuffer's
        uint32_t locks;
    } cases[] = {
        {"lost while idle, restored", true, SOUND_FAULT_NONE, 1, 2, 1},
        {"lost at Play, restored", false, SOUND_FAULT_LOSE_ON_PLAY, 1, 2, 1},
        {"the memory is still withheld", true, SOUND_FAULT_RESTORE, 0, 1, 0},
        {"restored, but cannot be refilled", true, SOUND_FAULT_LOCK, 0, 2, 1},
    };
    for (const auto& c : cases) {
        SoundDeviceReset();
        SoundInit(window);
        if (c.lose_before_play) SoundDeviceLoseBuffers();
        SoundDeviceSetFaults(c.faults_at_play);
        // SoundInit has locked the buffer once already, so differences from here count SoundPlay's
        // calls alone.
        const SoundDeviceCounters before = Counters();
        EXPECT_EQ(SoundPlay(0), c.played) << c.what;
        SoundDeviceCounters after = Counters();
        EXPECT_EQ(after.restore_calls - before.restore_calls, c.restores) << c.what;
        EXPECT_EQ(after.lock_calls - before.lock_calls, c.locks) << c.what;
        EXPECT_EQ(SlotBuffer().playing, c.played) << c.what;
        if (c.played) {
            EXPECT_EQ(SamplesOf(SlotBuffer().id), ResourceSamples()) << c.what << ": refilled from the resource";
            EXPECT_EQ(Render(200), Expected(0, 200)) << c.what;
        } else {
            // The next SoundPlay goes through the same steps; once the
            // platform gives the memory back, the sound plays again.
            SoundDeviceSetFaults(SOUND_FAULT_NONE);
            // Either failure leaves the buffer refusing to play, still lost or restored but
            // unwritten, so this call meets DSERR_BUFFERLOST and repeats the recovery.
            EXPECT_EQ(SoundPlay(0), 1) << c.what;
            EXPECT_EQ(SamplesOf(SlotBuffer().id), ResourceSamples()) << c.what;
        }
        EXPECT_EQ(SoundShutdown(), 1);
        EXPECT_EQ(SoundDeviceLiveObjects(), 0) << c.what;
    }
}

TEST_F(SoundPlayerTest, OtherPlayFailureChangesNothing) {
    SoundInit(window);
    SoundDeviceSetFaults(SOUND_FAULT_PLAY);
    EXPECT_EQ(SoundPlay(0), 0);
    // Recovery is tied to a lost buffer; another error returns 0 without a Restore, and the buffer
    // stays usable.
    EXPECT_EQ(Counters().restore_calls, 0u);
    EXPECT_EQ(SlotBuffer().playing, 0);
    SoundDeviceSetFaults(SOUND_FAULT_NONE);
    EXPECT_EQ(SoundPlay(0), 1);
}

TEST_F(SoundPlayerTest, PrimaryBufferFailureIsIgnored) {
    // Without the primary buffer nothing is looped, yet the slot loads and plays, so a working
    // player does not depend on this step.
    SoundDeviceSetFaults(SOUND_FAULT_CREATE_PRIMARY);
    EXPECT_EQ(SoundInit(window), 1);
    EXPECT_EQ(Counters().primary_plays, 0u);
    EXPECT_EQ(SoundPlay(0), 1);
}

// A module loaded under another file name: GetModuleHandleA finds nothing
// under ModuleFileName, the lookup falls to the host program, which has no
// WAV resources, and the player opens but stays silent.
TEST(SoundPlayerUnloadedModuleTest, SlotStaysEmptyWhenTheModuleIsNotFoundByName) {
    // No fixture here, as it would load the module; the test does its own reset, shutdown and live
    // count.
    SoundDeviceReset();
    ASSERT_EQ(GetModuleHandleA(ModuleFileName), nullptr);
    EXPECT_EQ(SoundInit(nullptr), 1);
    EXPECT_EQ(SoundDeviceLiveObjects(), 1) << "the device only";
    // A sound that is not found leads to no secondary description, so the device is not even asked
    // for a slot buffer.
    EXPECT_EQ(Counters().descriptions, 1u) << "the primary buffer's only";
    EXPECT_EQ(SoundPlay(0), 0);
    EXPECT_EQ(SoundSetVolume(0, 0), 0);
    EXPECT_EQ(SoundShutdown(), 1);
    EXPECT_EQ(SoundDeviceLiveObjects(), 0);
    SoundDeviceReset();
}

}  // namespace
