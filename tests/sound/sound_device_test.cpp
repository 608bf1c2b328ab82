// The software sound device on its own: what DirectSound callers get from
// it, and what the host hears when it mixes.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "platform/sound_device.h"

namespace {

// Builds a PCM format whose derived fields agree with its inputs: two channels of 16 bits give a
// 4-byte block, and at 1000 Hz 4000 bytes a second. The last member is the extra-format size, zero
// for PCM.
WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// Gives a test one device and a list of the buffers it makes. TearDown releases one reference per
// listed buffer and one for the device, so a test that takes further references must give them
// back itself or the live object count there fails.
class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundDeviceReset();
        ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    }

    void TearDown() override {
        for (LPDIRECTSOUNDBUFFER buffer : buffers) buffer->Release();
        if (device) device->Release();
        EXPECT_EQ(SoundDeviceLiveObjects(), 0);
        SoundDeviceReset();
    }

    // A filled secondary buffer with every control, released by TearDown.
    LPDIRECTSOUNDBUFFER Make(WAVEFORMATEX format, const std::vector<uint8_t>& samples) {
        // Members in order are size, flags, bytes, reserved and format. The format pointer refers
        // to this function's own parameter, so it is good for the length of the call alone.
        DSBUFFERDESC description = {20, 0xE2, static_cast<DWORD>(samples.size()), 0, &format};
        LPDIRECTSOUNDBUFFER buffer = nullptr;
        // Non-fatal because gtest's fatal assertions need a function returning void; a refused
        // buffer is reported here and handed back as null.
        EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
        if (buffer == nullptr) return nullptr;
        // Listed before it is filled, so TearDown releases it even when Write fails.
        buffers.push_back(buffer);
        Write(buffer, samples);
        return buffer;
    }

    // Locks the whole buffer from offset 0, copies the samples over the one or two regions handed
    // back, and unlocks with the same pointers, since Unlock refuses a region other than the
    // locked one. A failed lock ends this function but not the calling test.
    static void Write(LPDIRECTSOUNDBUFFER buffer, const std::vector<uint8_t>& samples) {
        LPVOID first, second;
        DWORD first_bytes, second_bytes;
        ASSERT_EQ(buffer->Lock(0, static_cast<DWORD>(samples.size()), &first, &first_bytes, &second,
                               &second_bytes, 0),
                  DS_OK);
        memcpy(first, samples.data(), first_bytes);
        if (second_bytes != 0) memcpy(second, samples.data() + first_bytes, second_bytes);
        buffer->Unlock(first, first_bytes, second, second_bytes);
    }

    static DWORD Status(LPDIRECTSOUNDBUFFER buffer) {
        DWORD status = 0;
        buffer->GetStatus(&status);
        return status;
    }

    // Renders one 16-bit value per frame. Rendering is also what moves playback on: 10 frames at
    // 1000 Hz advance the playing buffers by 10 ms, so tests call it to let a sound run out.
    static std::vector<int16_t> Render(size_t frames, uint32_t rate) {
        std::vector<int16_t> out(frames);
        SoundDeviceRender(out.data(), frames, rate);
        return out;
    }

    LPDIRECTSOUND device = nullptr;
    std::vector<LPDIRECTSOUNDBUFFER> buffers;
};

TEST_F(SoundDeviceTest, PlaysOnceAtTheFormatsRateAndStopsAtTheEnd) {
    // Four frames of 8-bit mono at 1000 Hz, and the same sound as 16-bit
    // stereo whose channels average to it.
    const std::vector<uint8_t> mono8 = {128 + 1, 128 + 2, 128 + 3, 128 + 4};
    // Low byte first, two channels a frame: the frames are (256, 256), (256, 768), (768, 768) and
    // (512, 1536), whose averages are 256, 512, 768 and 1024, the values the mono samples give.
    const std::vector<uint8_t> stereo16 = {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03,
                                           0x00, 0x03, 0x00, 0x03, 0x00, 0x02, 0x00, 0x06};
    const struct {
        const char* what;
        WAVEFORMATEX format;
        const std::vector<uint8_t>* samples;
        uint32_t output_rate;
        // Unsigned 8-bit samples centre on 128 and are scaled by 256, so 129 becomes (129 - 128) *
        // 256 = 256.
        std::vector<int16_t> expected;  // then silence, and the buffer has stopped
    } cases[] = {
        {"8-bit mono at its own rate", Pcm(1, 1000, 8), &mono8, 1000, {256, 512, 768, 1024}},
        {"twice the output rate holds each sample", Pcm(1, 1000, 8), &mono8, 2000,
         {256, 256, 512, 512, 768, 768, 1024, 1024}},
        {"half the output rate skips every other", Pcm(1, 1000, 8), &mono8, 500, {256, 768}},
        {"16-bit stereo is mixed down", Pcm(2, 1000, 16), &stereo16, 1000, {256, 512, 768, 1024}},
    };
    for (const auto& c : cases) {
        LPDIRECTSOUNDBUFFER buffer = Make(c.format, *c.samples);
        ASSERT_NE(buffer, nullptr) << c.what;
        ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK) << c.what;
        EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING) << c.what;
        std::vector<int16_t> expected = c.expected;
        // Three zero frames past the sound make the render run over its end; at half rate that is
        // 2 + 3 = 5 frames.
        expected.resize(expected.size() + 3, 0);
        EXPECT_EQ(Render(expected.size(), c.output_rate), expected) << c.what;
        EXPECT_EQ(Status(buffer), 0u) << c.what;
        DWORD play = 99;
        buffer->GetCurrentPosition(&play, nullptr);
        EXPECT_EQ(play, 0u) << c.what << ": ready to play again from the start";
    }
}

TEST_F(SoundDeviceTest, MixAppliesEachBuffersVolumeInHundredthsOfADecibel) {
    const std::vector<uint8_t> loud = {0x10, 0x27, 0x10, 0x27};  // 16-bit 10000, twice
    // Gain is 10^(volume / 2000): -600 gives about 0.501, so 10000 becomes 5012; -2000 gives 0.1
    // and 1000; -6000 gives 0.001 and 10; -10000 leaves 0.1 of a step, which comes out as 0.
    const struct {
        LONG volume;
        int16_t expected;
    } cases[] = {{0, 10000}, {-600, 5012}, {-2000, 1000}, {-6000, 10}, {-10000, 0}};
    LPDIRECTSOUNDBUFFER buffer = Make(Pcm(1, 8000, 16), loud);
    for (const auto& c : cases) {
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        // The two frames rendered below use up the whole buffer, so each volume starts again from
        // the first sample.
        buffer->SetCurrentPosition(0);
        buffer->Play(0, 0, 0);
        std::vector<int16_t> out = Render(2, 8000);
        EXPECT_NEAR(out[0], c.expected, 1) << c.volume;
        EXPECT_NEAR(out[1], c.expected, 1) << c.volume;
    }
}

TEST_F(SoundDeviceTest, BuffersPlayingTogetherAddUpAndClip) {
    LPDIRECTSOUNDBUFFER a = Make(Pcm(1, 1000, 16), {0x00, 0x50, 0x00, 0x10});  // 20480, 4096
    LPDIRECTSOUNDBUFFER b = Make(Pcm(1, 1000, 16), {0x00, 0x50, 0x00, 0xF0});  // 20480, -4096
    a->Play(0, 0, 0);
    b->Play(0, 0, 0);
    // First frame 20480 + 20480 = 40960, clipped to 32767; second 4096 - 4096 = 0; the third lies
    // past both ends and is silent.
    EXPECT_EQ(Render(3, 1000), (std::vector<int16_t>{32767, 0, 0}));
}

TEST_F(SoundDeviceTest, LostBufferPlaysAgainOnceRestoredAndWritten) {
    const std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6};
    LPDIRECTSOUNDBUFFER buffer = Make(Pcm(1, 1000, 8), samples);
    buffer->Play(0, 0, 0);
    SoundDeviceLoseBuffers();
    EXPECT_EQ(Status(buffer), DSBSTATUS_BUFFERLOST) << "a lost buffer stops";
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
    LPVOID region;
    DWORD bytes;
    EXPECT_EQ(buffer->Lock(0, 6, &region, &bytes, nullptr, nullptr, 0), DSERR_BUFFERLOST);

    // While this fault is set the memory stays unavailable, so Restore itself reports the loss and
    // the buffer remains lost.
    SoundDeviceSetFaults(SOUND_FAULT_RESTORE);
    EXPECT_EQ(buffer->Restore(), DSERR_BUFFERLOST);
    SoundDeviceSetFaults(SOUND_FAULT_NONE);
    EXPECT_EQ(buffer->Restore(), DS_OK);
    // Restore brings back the memory without the samples. Play goes on refusing until the buffer
    // has been written, so a caller has to refill between Restore and Play.
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST) << "restored memory holds nothing yet";
    SoundBufferInfo info;
    ASSERT_TRUE(SoundDeviceBufferInfo(0, &info));
    uint8_t held[6];
    ASSERT_EQ(SoundDeviceBufferSamples(info.id, held, sizeof(held)), 6u);
    EXPECT_EQ(std::vector<uint8_t>(held, held + 6), std::vector<uint8_t>(6, 0)) << "the samples were lost";

    Write(buffer, samples);
    EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING);
}

// A device short of memory takes it from the buffers at rest only: a
// playing buffer plays on, one already lost is not lost again, and a list of
// ids keeps the others' buffers out of it.
TEST_F(SoundDeviceTest, LosingIdleBuffersSparesPlayingAndLostOnesAndBuffersNotListed) {
    const std::vector<uint8_t> samples(8, 0x40);
    LPDIRECTSOUNDBUFFER idle = Make(Pcm(1, 1000, 8), samples);
    LPDIRECTSOUNDBUFFER playing = Make(Pcm(1, 1000, 8), samples);
    LPDIRECTSOUNDBUFFER other = Make(Pcm(1, 1000, 8), samples);
    ASSERT_EQ(playing->Play(0, 0, 0), DS_OK);
    std::vector<uint32_t> ids;
    SoundBufferInfo info;
    // The ids come out in creation order, which the test relies on: ids[0] is the idle buffer,
    // ids[1] the playing one and ids[2] the unlisted one.
    for (size_t i = 0; SoundDeviceBufferInfo(i, &info); ++i) ids.push_back(info.id);
    ASSERT_EQ(ids.size(), 3u);
    SoundEvent drained[16];
    // Discards the creation and play events, so that the loss is the one event found later.
    SoundDeviceTakeEvents(drained, 16);

    EXPECT_EQ(SoundDeviceLoseIdleBuffers(ids.data(), 2), 1) << "of the two listed, only the idle one";
    EXPECT_EQ(Status(idle), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(Status(playing), DSBSTATUS_PLAYING);
    EXPECT_EQ(Status(other), 0u) << "not listed";
    EXPECT_EQ(SoundDeviceLoseIdleBuffers(ids.data(), 2), 0) << "a lost buffer is not lost again";
    SoundEvent events[16];
    ASSERT_EQ(SoundDeviceTakeEvents(events, 16), 1u);
    EXPECT_EQ(events[0].kind, SOUND_EVENT_BUFFER_LOST);
    EXPECT_EQ(events[0].buffer_id, ids[0]);

    // The usual way back: Play finds it lost, Restore, write, Play.
    EXPECT_EQ(idle->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(idle->Restore(), DS_OK);
    // A null list means no filter. The first buffer is unwritten and the second is playing, so the
    // count of 1 is the third.
    EXPECT_EQ(SoundDeviceLoseIdleBuffers(nullptr, 0), 1)
        << "restored but not yet written holds nothing to take: only the unlisted idle one goes";
    Write(idle, samples);
    EXPECT_EQ(idle->Play(0, 0, 0), DS_OK);
    Render(20, 1000);  // both played to their end
    // The two just played out count; the third was lost above and is passed over.
    EXPECT_EQ(SoundDeviceLoseIdleBuffers(nullptr, 0), 2) << "every idle buffer, once played out";
}

TEST_F(SoundDeviceTest, LockPastTheEndWrapsToTheStart) {
    LPDIRECTSOUNDBUFFER buffer = Make(Pcm(1, 1000, 8), std::vector<uint8_t>(16, 0));
    LPVOID first, second;
    DWORD first_bytes, second_bytes;
    // Eight bytes from offset 12 of 16: bytes 12 to 15 form the first region and 0 to 3 the
    // second.
    ASSERT_EQ(buffer->Lock(12, 8, &first, &first_bytes, &second, &second_bytes, 0), DS_OK);
    EXPECT_EQ(first_bytes, 4u);
    EXPECT_EQ(second_bytes, 4u);
    memset(first, 0xAA, first_bytes);
    memset(second, 0xBB, second_bytes);
    EXPECT_EQ(buffer->Unlock(first, first_bytes, second, second_bytes), DS_OK);
    EXPECT_EQ(buffer->Unlock(first, first_bytes, second, second_bytes), DSERR_INVALIDCALL) << "not locked";
    EXPECT_EQ(buffer->Lock(0, 4, &first, &first_bytes, nullptr, nullptr, 0), DS_OK);
    LPVOID refused;
    DWORD refused_bytes;
    EXPECT_EQ(buffer->Lock(0, 4, &refused, &refused_bytes, nullptr, nullptr, 0), DSERR_INVALIDCALL)
        << "one lock at a time";
    EXPECT_EQ(refused, nullptr);
    // A mismatched Unlock leaves the lock in place, which is why the correct one after it
    // succeeds.
    EXPECT_EQ(buffer->Unlock(static_cast<uint8_t*>(first) + 1, 3, nullptr, 0), DSERR_INVALIDPARAM)
        << "not the locked region";
    EXPECT_EQ(buffer->Unlock(first, 0, nullptr, 0), DS_OK);
    SoundBufferInfo info;
    ASSERT_TRUE(SoundDeviceBufferInfo(0, &info));
    uint8_t held[16];
    SoundDeviceBufferSamples(info.id, held, sizeof(held));
    EXPECT_EQ(held[0], 0xBB);
    EXPECT_EQ(held[3], 0xBB);
    EXPECT_EQ(held[4], 0x00);
    EXPECT_EQ(held[12], 0xAA);
    EXPECT_EQ(held[15], 0xAA);
}

TEST_F(SoundDeviceTest, RefusesBadBufferDescriptions) {
    WAVEFORMATEX good = Pcm(1, 11025, 8);
    WAVEFORMATEX stereo_misaligned = Pcm(2, 11025, 16);
    stereo_misaligned.nBlockAlign = 2;
    WAVEFORMATEX adpcm = Pcm(1, 11025, 8);
    adpcm.wFormatTag = 2;
    WAVEFORMATEX slow = Pcm(1, 50, 8);
    // Each row breaks one rule and is otherwise well formed, so the result code can be pinned on
    // that rule. Shape errors give DSERR_INVALIDPARAM, while a format the device cannot use gives
    // DSERR_BADFORMAT.
    const struct {
        const char* what;
        DSBUFFERDESC description;
        HRESULT result;
    } cases[] = {
        {"a size other than 20", {24 + 12, 0xE2, 100, 0, &good}, DSERR_INVALIDPARAM},
        {"a reserved field not zero", {20, 0xE2, 100, 1, &good}, DSERR_INVALIDPARAM},
        {"no format", {20, 0xE2, 100, 0, nullptr}, DSERR_INVALIDPARAM},
        {"fewer bytes than the minimum", {20, 0xE2, 3, 0, &good}, DSERR_INVALIDPARAM},
        {"more bytes than the maximum", {20, 0xE2, DSBSIZE_MAX + 1, 0, &good}, DSERR_INVALIDPARAM},
        {"a block alignment that does not fit", {20, 0xE2, 100, 0, &stereo_misaligned}, DSERR_BADFORMAT},
        {"a format other than PCM", {20, 0xE2, 100, 0, &adpcm}, DSERR_BADFORMAT},
        {"a rate below the minimum", {20, 0xE2, 100, 0, &slow}, DSERR_BADFORMAT},
        {"a primary buffer with a size", {20, DSBCAPS_PRIMARYBUFFER, 100, 0, nullptr}, DSERR_INVALIDPARAM},
        {"a primary buffer with a format", {20, DSBCAPS_PRIMARYBUFFER, 0, 0, &good}, DSERR_INVALIDPARAM},
    };
    for (const auto& c : cases) {
        // Starts as a non-null junk pointer, so the null check below proves that a refused call
        // clears the output.
        LPDIRECTSOUNDBUFFER buffer = reinterpret_cast<LPDIRECTSOUNDBUFFER>(&buffer);
        EXPECT_EQ(device->CreateSoundBuffer(&c.description, &buffer, nullptr), c.result) << c.what;
        EXPECT_EQ(buffer, nullptr) << c.what;
    }
    EXPECT_EQ(SoundDeviceLiveObjects(), 1);
}

TEST_F(SoundDeviceTest, CountsReferencesAndSharesOnePrimaryBuffer) {
    DSBUFFERDESC description = {20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    LPDIRECTSOUNDBUFFER primary = nullptr;
    LPDIRECTSOUNDBUFFER again = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
    // The second request hands back the same object with one more reference, so both pointers need
    // a Release: the counts go 1, then 0.
    ASSERT_EQ(device->CreateSoundBuffer(&description, &again, nullptr), DS_OK);
    EXPECT_EQ(primary, again);
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM) << "the primary buffer only loops";
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(SoundDeviceLiveObjects(), 2);
    EXPECT_EQ(primary->Release(), 1u);
    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(SoundDeviceLiveObjects(), 1);

    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    LPDIRECTSOUNDBUFFER buffer = Make(Pcm(1, 1000, 8), {1, 2, 3, 4});
    EXPECT_EQ(buffer->AddRef(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(SoundDeviceLiveObjects(), 2);
}

TEST_F(SoundDeviceTest, CreationAndCooperativeLevelFaults) {
    LPDIRECTSOUND other = reinterpret_cast<LPDIRECTSOUND>(&other);
    SoundDeviceSetFaults(SOUND_FAULT_CREATE);
    EXPECT_EQ(DirectSoundCreate(nullptr, &other, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(other, nullptr);
    SoundDeviceSetFaults(SOUND_FAULT_NULL_WINDOW);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);
    // The made-up handle is accepted, so this fault turns on the window being null and not on its
    // being a real one.
    EXPECT_EQ(device->SetCooperativeLevel(reinterpret_cast<HWND>(0x10), DSSCL_NORMAL), DS_OK);
    SoundDeviceSetFaults(SOUND_FAULT_COOPERATIVE);
    EXPECT_EQ(device->SetCooperativeLevel(reinterpret_cast<HWND>(0x10), DSSCL_NORMAL), DSERR_INVALIDPARAM);
    SoundDeviceSetFaults(SOUND_FAULT_NONE);
    // With the faults cleared a null window is accepted, as in SetUp, so the refusal comes from
    // the level.
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, 9), DSERR_INVALIDPARAM) << "no such level";
    EXPECT_EQ(SoundDeviceLiveObjects(), 1);
}

TEST_F(SoundDeviceTest, EventsTellWhatHappenedInOrder) {
    SoundEvent events[16];
    SoundDeviceTakeEvents(events, 16);
    LPDIRECTSOUNDBUFFER buffer = Make(Pcm(1, 1000, 8), {1, 2, 3, 4});
    buffer->SetVolume(-300);
    buffer->Play(0, 0, 0);
    // A null output still moves time and playback on, and 10 frames run past the 4 samples, so the
    // end is reached.
    SoundDeviceRender(nullptr, 10, 1000);
    ASSERT_EQ(SoundDeviceTakeEvents(events, 16), 4u);
    EXPECT_EQ(events[0].kind, SOUND_EVENT_BUFFER_CREATED);
    EXPECT_EQ(events[1].kind, SOUND_EVENT_VOLUME_SET);
    EXPECT_EQ(events[1].volume, -300);
    EXPECT_EQ(events[2].kind, SOUND_EVENT_PLAY_STARTED);
    EXPECT_EQ(events[3].kind, SOUND_EVENT_PLAY_ENDED);
    EXPECT_DOUBLE_EQ(events[3].time, 0.004) << "four samples at 1000 Hz";
    EXPECT_EQ(events[3].position, 4u);
    EXPECT_EQ(SoundDeviceTakeEvents(events, 16), 0u);
}

}  // namespace
